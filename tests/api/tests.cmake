# The sample host runs its main job against a simulated scale: under wine a
# native scale-sim process, with the library's endpoint on 127.0.0.1 like
# every wine test that reaches a scale.
if(WIN32)
  tovem_use_native_scale_sim(api)
endif()
