# The fleet's scales are scale-sim processes, one per loopback address:
# natively this build's program, for the Windows build the native one.
if(WIN32)
  tovem_use_native_scale_sim(fleet)
  target_compile_definitions(fleet_tests PRIVATE TOVEM_FLEET_SIM="${TOVEM_NATIVE_SIM}")
else()
  add_dependencies(fleet_tests scale-sim)
  target_compile_definitions(fleet_tests PRIVATE TOVEM_FLEET_SIM="$<TARGET_FILE:scale-sim>")
endif()
if(TOVEM_ANY_SANITIZER)
  target_compile_definitions(fleet_tests PRIVATE TOVEM_FLEET_SANITIZED=1)
endif()
