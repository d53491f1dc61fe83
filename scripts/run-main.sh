#!/bin/bash
# The main job: builds the native library and the sample host program, then
# has the host load the library by name and drive a simulated scale on loopback.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/setup.sh native
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$(nproc)" --target sample-host TovemKV9
exec build/native/bin/sample-host "$@"
