# Under wine every test program that binds port 5001 shares 127.0.0.1.
if(WIN32)
  set_tests_properties(transport PROPERTIES RESOURCE_LOCK wine_udp5001)
endif()
