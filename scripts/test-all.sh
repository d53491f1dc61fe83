#!/bin/bash
# Builds every target from scratch where needed and runs every test:
#   build/native  the Linux library, unit and integration tests, benchmarks
#   build/san     the same under ASan and UBSan with clang, plus the fuzz targets
#   build/tsan    the library and every test program under ThreadSanitizer
#   build/win     the 32-bit Windows DLL and the Windows tests, run under wine
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh all
# TOVEM_JOBS caps the parallel jobs on a shared machine.
jobs="${TOVEM_JOBS:-$(nproc)}"

# Every configuration treats warnings as errors.
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVEM_WERROR=ON >/dev/null
cmake --build build/native -j"$jobs"

cmake -S . -B build/san -DCMAKE_BUILD_TYPE=Debug -DTOVEM_SANITIZE=ON -DTOVEM_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/san -j"$jobs"

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVEM_TSAN=ON -DTOVEM_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/tsan -j"$jobs"

# The tests under wine start the simulated scales of the native build.
cmake -S . -B build/win -DCMAKE_BUILD_TYPE=Release -DTOVEM_WERROR=ON \
  -DTOVEM_NATIVE_BUILD_DIR="$root/build/native" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/win -j"$jobs"

# One wine start-up before the tests, so no test pays for the prefix.
export TOVEM_WINEPREFIX="$root/build/win/wineprefix"
if [ ! -f "$TOVEM_WINEPREFIX/system.reg" ]; then
  WINEPREFIX="$TOVEM_WINEPREFIX" WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$TOVEM_WINEPREFIX" wineserver -w || true
fi

status=0
echo "== native tests"
(cd build/native && ctest --output-on-failure -j"$jobs") || status=1
echo "== sanitizer and fuzz tests"
# The leak checker does not search thread-local storage for roots: after a
# test unloads the library, this clang's checker keeps a stale dynamic-TLS
# range of the unloaded module and crashes on it at exit ("Tracer caught
# signal 11", the range shown as "DTLS ... at 0x...434"). Without TLS roots
# it can only report more, never less.
(cd build/san && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=use_tls=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs") || status=1
echo "== thread sanitizer tests"
# Any report fails its test program, and so the run.
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
  ctest --output-on-failure -j"$jobs") || status=1
echo "== Windows tests under wine"
(cd build/win && ctest --output-on-failure -j4) || status=1
WINEPREFIX="$TOVEM_WINEPREFIX" wineserver -k 2>/dev/null || true
exit $status
