# Under wine the simulated scale runs as a native process (wine binds every
# UDP address but 127.0.0.1 as all addresses, so a scale inside the wine
# process cannot be a host of its own), built here with the native compiler.
if(WIN32)
  set(TOVEM_NATIVE_SIM ${CMAKE_BINARY_DIR}/native-sim/scale-sim)
  file(GLOB TOVEM_NATIVE_SIM_SOURCES ${CMAKE_SOURCE_DIR}/tools/scale-sim/lib/*.cpp)
  add_custom_command(OUTPUT ${TOVEM_NATIVE_SIM}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native-sim
    COMMAND g++ -std=c++20 -O1 -DASIO_STANDALONE -I${CMAKE_SOURCE_DIR}/tools/scale-sim/lib
            ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp -o ${TOVEM_NATIVE_SIM} -pthread
    DEPENDS ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp
    COMMENT "Native simulated scale for the tests under wine")
  add_custom_target(native_scale_sim DEPENDS ${TOVEM_NATIVE_SIM})
  add_dependencies(identify_tests native_scale_sim)
  target_compile_definitions(identify_tests PRIVATE TOVEM_NATIVE_SIM="${TOVEM_NATIVE_SIM}")
  set_tests_properties(identify PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
