add_dependencies(cloud_tests JQCloudPosAPI RUVivozUrerir)
# Under wine the cloud-served scales are native scale-sim processes, with
# the library's endpoint on 127.0.0.1 like every wine test that reaches a
# scale.
if(WIN32)
  tovem_use_native_scale_sim(cloud)
endif()
