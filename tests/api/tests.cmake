# The sample host runs its main job against a simulated scale: under wine a
# native scale-sim process, with the library's endpoint on 127.0.0.1 like
# every wine test that reaches a scale.
if(WIN32)
  tovem_use_native_scale_sim(api)
endif()

# A host written in plain C that returns from main mid-transfer; natively
# also run under valgrind when the build has no sanitizer of its own.
if(NOT WIN32)
  add_executable(exit-host ${CMAKE_CURRENT_LIST_DIR}/exit_host/exit_host.c)
  target_include_directories(exit-host PRIVATE ${CMAKE_SOURCE_DIR}/src/host_api/public)
  target_link_libraries(exit-host PRIVATE tovem_options ${CMAKE_DL_LIBS})
  # Linked as C++: the sanitizer build's library needs the C++ part of the
  # sanitizer runtimes in the program.
  set_target_properties(exit-host PROPERTIES LINKER_LANGUAGE CXX)
  add_dependencies(api_tests exit-host scale-sim)
  find_program(TOVEM_VALGRIND valgrind)
  if(TOVEM_VALGRIND AND NOT TOVEM_SANITIZE AND NOT TOVEM_TSAN)
    target_compile_definitions(api_tests PRIVATE TOVEM_VALGRIND="${TOVEM_VALGRIND}")
  endif()
endif()
