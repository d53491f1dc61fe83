# The sample host runs its main job against a simulated scale: under wine a
# native scale-sim process (built by the identify tests' rules), with the
# library's endpoint on 127.0.0.1 like every wine test that reaches a scale.
if(WIN32)
  add_dependencies(api_tests native_scale_sim)
  target_compile_definitions(api_tests PRIVATE TOVEM_NATIVE_SIM="${CMAKE_BINARY_DIR}/native-sim/scale-sim")
  set_tests_properties(api PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
