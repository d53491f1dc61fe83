# Under wine the firmware download reaches the native simulated scale that
# tests/identify builds (its tests.cmake defines the target).
if(WIN32)
  add_dependencies(firmware_tests native_scale_sim)
  target_compile_definitions(firmware_tests PRIVATE TOVEM_NATIVE_SIM="${CMAKE_BINARY_DIR}/native-sim/scale-sim")
endif()
