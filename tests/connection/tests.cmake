# Under wine the scales are native scale-sim processes, and the library binds
# 127.0.0.1 as every Windows test program that binds port 5001 does.
if(WIN32)
  tovem_use_native_scale_sim(connection)
endif()
