# Under wine the scales are native scale-sim programs; the library binds
# 127.0.0.1 as every Windows test program that binds port 5001 does.
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/tests/common/native_scale_sim.cmake)
  tovem_use_native_scale_sim(oldscale_tasks)
endif()
