#!/bin/bash
# Installs whatever this project needs that a fresh Debian machine lacks.
# Usage: scripts/setup.sh [native|all]   (default: all)
set -e
want="${1:-all}"
native_pkgs=(cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev libasio-dev zlib1g-dev python3 unzip python3-xlrd)
all_pkgs=("${native_pkgs[@]}" g++-mingw-w64-i686-posix libz-mingw-w64-dev clang libclang-rt-14-dev wine wine32:i386)
if [ "$want" = native ]; then pkgs=("${native_pkgs[@]}"); else pkgs=("${all_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
echo "setup: installing ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
