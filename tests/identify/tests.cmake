# Under wine the simulated scale runs as a native process.
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/tests/common/native_scale_sim.cmake)
  tovem_use_native_scale_sim(identify)
endif()
