# The tasks reach a simulated scale in a process of its own (under wine a
# scale inside the test process cannot have a loopback address of its own):
# natively the scale-sim program, for the Windows build the same program
# built with the native compiler.
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/tests/common/native_scale_sim.cmake)
  tovem_use_native_scale_sim(tracetasks)
  target_compile_definitions(tracetasks_tests PRIVATE TOVEM_TRACETASKS_SIM="${TOVEM_NATIVE_SIM}")
else()
  add_dependencies(tracetasks_tests scale-sim)
  target_compile_definitions(tracetasks_tests PRIVATE TOVEM_TRACETASKS_SIM="$<TARGET_FILE:scale-sim>")
endif()
