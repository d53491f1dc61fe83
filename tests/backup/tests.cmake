# Under wine the simulated scale of the export test is a native scale-sim
# process (built by the identify tests' rules), and the library's endpoint
# is on 127.0.0.1 like every wine test that reaches a scale.
if(WIN32)
  add_dependencies(backup_tests native_scale_sim)
  target_compile_definitions(backup_tests PRIVATE TOVEM_NATIVE_SIM="${CMAKE_BINARY_DIR}/native-sim/scale-sim")
  set_tests_properties(backup PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
