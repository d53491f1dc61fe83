add_dependencies(cloud_tests JQCloudPosAPI RUVivozUrerir)
# Under wine the scale is a native scale-sim process, and the library binds
# 127.0.0.1 as every Windows test program that reaches a scale does.
if(WIN32)
  tovem_use_native_scale_sim(cloud)
endif()
