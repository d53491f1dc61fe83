# The one test with the product's own bind (all addresses of port 5001) and
# its real time-outs. It runs in network namespaces of its own, and still one
# at a time with every other test that binds port 5001 that way.
set_tests_properties(realdefaults PROPERTIES RESOURCE_LOCK udp5001)
if(WIN32)
  set(TOVEM_SKIP_TEST ON)
endif()
