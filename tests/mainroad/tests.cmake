# Under wine the simulated scales are native scale-sim processes (built by
# the identify tests' rules), and the library's endpoint is on 127.0.0.1
# like every wine test that reaches a scale.
if(WIN32)
  add_dependencies(mainroad_tests native_scale_sim)
  target_compile_definitions(mainroad_tests PRIVATE TOVEM_NATIVE_SIM="${CMAKE_BINARY_DIR}/native-sim/scale-sim")
  set_tests_properties(mainroad PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
