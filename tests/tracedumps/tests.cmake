# The scale lives inside the test program, which under wine cannot give it
# a loopback address of its own.
if(WIN32)
  set(TOVEM_SKIP_TEST ON)
endif()
