# Under wine the simulated scale runs as a native process: wine binds every
# UDP address but 127.0.0.1 as all addresses, so a scale inside the wine
# process cannot be a host of its own. It is built here with the native
# compiler, once for every test program that reaches it; those programs bind
# port 5001 on 127.0.0.1 and so take turns.
set(TOVEM_NATIVE_SIM ${CMAKE_BINARY_DIR}/native-sim/scale-sim)
if(NOT TARGET native_scale_sim)
  file(GLOB TOVEM_NATIVE_SIM_SOURCES ${CMAKE_SOURCE_DIR}/tools/scale-sim/lib/*.cpp)
  add_custom_command(OUTPUT ${TOVEM_NATIVE_SIM}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native-sim
    COMMAND g++ -std=c++20 -O1 -DASIO_STANDALONE -I${CMAKE_SOURCE_DIR}/tools/scale-sim/lib
            ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp -o ${TOVEM_NATIVE_SIM} -pthread
    DEPENDS ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp
    COMMENT "Native simulated scale for the tests under wine")
  add_custom_target(native_scale_sim DEPENDS ${TOVEM_NATIVE_SIM})
endif()

function(tovem_use_native_scale_sim name)
  add_dependencies(${name}_tests native_scale_sim)
  target_compile_definitions(${name}_tests PRIVATE TOVEM_NATIVE_SIM="${TOVEM_NATIVE_SIM}")
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_udp5001)
endfunction()
