# Under wine the scale is the native simulated scale program with its
# firmware loader, built by the identification tests' rules
# (tests/identify/tests.cmake); the library binds 127.0.0.1 as every Windows
# test program that binds port 5001 does.
if(WIN32)
  add_dependencies(fwtask_tests native_scale_sim)
  target_compile_definitions(fwtask_tests PRIVATE TOVEM_NATIVE_SIM="${CMAKE_BINARY_DIR}/native-sim/scale-sim")
  set_tests_properties(fwtask PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
