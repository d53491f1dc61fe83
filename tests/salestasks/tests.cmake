# The tests that reach the library as a host does talk to a simulated scale
# in a process of its own (under wine a scale inside the test process cannot
# have a loopback address of its own): this program natively, the native
# build's under wine.
if(WIN32)
  add_dependencies(salestasks_tests native_scale_sim)
  target_compile_definitions(salestasks_tests PRIVATE TOVEM_SALESTASKS_SIM="${TOVEM_SALESTASKS_SIM}")
  # Under wine the library's identification binds 127.0.0.1:5001, as every
  # other test program's there does.
  set_tests_properties(salestasks PROPERTIES RESOURCE_LOCK wine_udp5001)
else()
  add_executable(salestasks_sim ${CMAKE_CURRENT_LIST_DIR}/sim/salestasks_sim.cpp)
  target_link_libraries(salestasks_sim PRIVATE scalesim)
  add_dependencies(salestasks_tests salestasks_sim)
  target_compile_definitions(salestasks_tests PRIVATE TOVEM_SALESTASKS_SIM="$<TARGET_FILE:salestasks_sim>")
endif()
