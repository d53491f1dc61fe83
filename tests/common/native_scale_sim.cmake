# Under wine the simulated scales run as native processes: wine binds every
# UDP address but 127.0.0.1 as all addresses, so a scale inside the wine
# process cannot be a host of its own. The programs are those of a native
# build (the top-level CMakeLists.txt, target native_scale_sim); the test
# programs that reach them bind port 5001 on 127.0.0.1 and so take turns.
#
# tovem_use_native_scale_sim(name [NO_PORT_LOCK]): test `name` starts the
# native scale-sim, and takes its turn on port 5001 unless NO_PORT_LOCK.
function(tovem_use_native_scale_sim name)
  cmake_parse_arguments(arg "NO_PORT_LOCK" "" "" ${ARGN})
  add_dependencies(${name}_tests native_scale_sim)
  target_compile_definitions(${name}_tests PRIVATE TOVEM_NATIVE_SIM="${TOVEM_NATIVE_SIM}")
  if(NOT arg_NO_PORT_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_udp5001)
  endif()
endfunction()
