# Under wine the firmware download reaches the native simulated scale.
if(WIN32)
  tovem_use_native_scale_sim(firmware NO_PORT_LOCK)
endif()
