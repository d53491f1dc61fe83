#pragma once
// What one target cannot run skips there, saying why.
#include <gtest/gtest.h>

// Wine binds every UDP address but 127.0.0.1 as all addresses, so a scale
// inside the test process cannot be a host of its own there; the Windows
// build reaches native simulated scales in processes of their own instead.
#ifdef _WIN32
#define SKIP_UNDER_WINE() GTEST_SKIP() << "in-process simulated scales need distinct loopback addresses"
#define NEEDS_PTY() GTEST_SKIP() << "no pseudo terminals here"
#else
#define SKIP_UNDER_WINE() \
  do {                    \
  } while (false)
#define NEEDS_PTY() \
  do {              \
  } while (false)
#endif
