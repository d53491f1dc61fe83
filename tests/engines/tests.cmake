# Under wine the scale is a native program of its own (wine binds every UDP
# address but 127.0.0.1 as all addresses, so a scale inside the test process
# cannot be a host of its own), built here with the native compiler; the
# library binds 127.0.0.1 as every Windows test program that binds port
# 5001 does.
if(WIN32)
  set(TOVEM_NATIVE_VIRI_SIM ${CMAKE_BINARY_DIR}/native-sim/viri-scale)
  file(GLOB TOVEM_VIRI_SIM_SOURCES ${CMAKE_SOURCE_DIR}/tools/scale-sim/lib/*.cpp)
  add_custom_command(OUTPUT ${TOVEM_NATIVE_VIRI_SIM}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native-sim
    COMMAND g++ -std=c++20 -O1 -DASIO_STANDALONE -I${CMAKE_SOURCE_DIR}/tools/scale-sim/lib
            ${TOVEM_VIRI_SIM_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/native/viri_scale.cpp -o ${TOVEM_NATIVE_VIRI_SIM} -pthread
    DEPENDS ${TOVEM_VIRI_SIM_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/native/viri_scale.cpp
    COMMENT "Native simulated VIRI scale for the engine tests under wine")
  add_custom_target(native_viri_scale DEPENDS ${TOVEM_NATIVE_VIRI_SIM})
  add_dependencies(engines_tests native_viri_scale)
  target_compile_definitions(engines_tests PRIVATE TOVEM_NATIVE_VIRI_SIM="${TOVEM_NATIVE_VIRI_SIM}")
  set_tests_properties(engines PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
