# The tests that reach the library as a host does talk to a simulated scale
# in a process of its own (under wine a scale inside the test process cannot
# have a loopback address of its own). Natively it is built as any program;
# for the Windows build it is built here with the native compiler.
set(TOVEM_SALESTASKS_SIM_MAIN ${CMAKE_CURRENT_LIST_DIR}/sim/salestasks_sim.cpp)
if(WIN32)
  set(TOVEM_SALESTASKS_SIM ${CMAKE_BINARY_DIR}/native-sim/salestasks-sim)
  file(GLOB TOVEM_SALESTASKS_SIM_LIB ${CMAKE_SOURCE_DIR}/tools/scale-sim/lib/*.cpp)
  add_custom_command(OUTPUT ${TOVEM_SALESTASKS_SIM}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native-sim
    COMMAND g++ -std=c++20 -O1 -Wall -Wextra -Wno-unused-parameter -DASIO_STANDALONE
            -I${CMAKE_SOURCE_DIR}/tools/scale-sim/lib
            ${TOVEM_SALESTASKS_SIM_LIB} ${TOVEM_SALESTASKS_SIM_MAIN} -o ${TOVEM_SALESTASKS_SIM} -pthread -lutil
    DEPENDS ${TOVEM_SALESTASKS_SIM_LIB} ${TOVEM_SALESTASKS_SIM_MAIN}
    COMMENT "Native simulated VIRI-link scale for the sales and clear task tests under wine")
  add_custom_target(salestasks_native_sim DEPENDS ${TOVEM_SALESTASKS_SIM})
  add_dependencies(salestasks_tests salestasks_native_sim)
  target_compile_definitions(salestasks_tests PRIVATE TOVEM_SALESTASKS_SIM="${TOVEM_SALESTASKS_SIM}")
  # Under wine the library's identification binds 127.0.0.1:5001, as every
  # other test program's there does.
  set_tests_properties(salestasks PROPERTIES RESOURCE_LOCK wine_udp5001)
else()
  add_executable(salestasks_sim ${TOVEM_SALESTASKS_SIM_MAIN})
  target_link_libraries(salestasks_sim PRIVATE scalesim)
  add_dependencies(salestasks_tests salestasks_sim)
  target_compile_definitions(salestasks_tests PRIVATE TOVEM_SALESTASKS_SIM="$<TARGET_FILE:salestasks_sim>")
endif()
