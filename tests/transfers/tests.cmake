# In-process simulated scales need loopback addresses of their own, which
# wine does not give; the Windows build runs the end-to-end tests instead.
if(WIN32)
  set(TOVEM_SKIP_TEST ON)
endif()
