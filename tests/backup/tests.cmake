# Under wine the simulated scale of the export test is a native scale-sim
# process, and the library's endpoint is on 127.0.0.1 like every wine test
# that reaches a scale.
if(WIN32)
  tovem_use_native_scale_sim(backup)
endif()
