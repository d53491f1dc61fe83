# Under wine the simulated scale runs as a native process (see
# tests/identify/tests.cmake, whose native build of it this reuses).
if(WIN32)
  set(TOVEM_NATIVE_SIM ${CMAKE_BINARY_DIR}/native-sim/scale-sim)
  if(NOT TARGET native_scale_sim)
    file(GLOB TOVEM_NATIVE_SIM_SOURCES ${CMAKE_SOURCE_DIR}/tools/scale-sim/lib/*.cpp)
    add_custom_command(OUTPUT ${TOVEM_NATIVE_SIM}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/native-sim
      COMMAND g++ -std=c++20 -O1 -DASIO_STANDALONE -I${CMAKE_SOURCE_DIR}/tools/scale-sim/lib
              ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp -o ${TOVEM_NATIVE_SIM} -pthread
      DEPENDS ${TOVEM_NATIVE_SIM_SOURCES} ${CMAKE_SOURCE_DIR}/tools/scale-sim/main.cpp
      COMMENT "Native simulated scale for the tests under wine")
    add_custom_target(native_scale_sim DEPENDS ${TOVEM_NATIVE_SIM})
  endif()
  add_dependencies(viri_link_tests native_scale_sim)
  target_compile_definitions(viri_link_tests PRIVATE TOVEM_NATIVE_SIM="${TOVEM_NATIVE_SIM}")
  # The closing time sync binds the P-Bus port 5001 on 127.0.0.1, as the
  # identification tests under wine do.
  set_tests_properties(viri_link PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
