# Under wine the simulated scale runs as a native process.
if(WIN32)
  tovem_use_native_scale_sim(identify)
endif()
