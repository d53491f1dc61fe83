# Under wine the simulated scale runs as a native process; the closing time
# sync binds the P-Bus port 5001 on 127.0.0.1, as the identification tests
# under wine do.
if(WIN32)
  tovem_use_native_scale_sim(viri_link)
endif()
