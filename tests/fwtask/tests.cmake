# Under wine the scale is the native simulated scale program with its
# firmware loader; the library binds 127.0.0.1 as every Windows test program
# that binds port 5001 does.
if(WIN32)
  tovem_use_native_scale_sim(fwtask)
endif()
