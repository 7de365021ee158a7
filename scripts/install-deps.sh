#!/usr/bin/env bash
# Brings a fresh Debian machine to a state where every preset builds and every
# test runs. Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # native host: build tools, the portable core's libraries, tests and fuzzing
  cmake ninja-build pkg-config python3 g++ clang libclang-rt-14-dev
  zlib1g-dev libgtest-dev libgmock-dev googletest nettle-dev libjpeg-dev
  # Windows builds: MinGW-w64 for x86_64 and i686 with zlib
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  # running the Windows programs: 64-bit Wine and a virtual display
  wine64 xvfb
  # checking the programs' resources, signing setups in the tests
  icoutils osslsigncode openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "All build dependencies are present."
fi

# The wine front-end fails on kernels without 32-bit support; the tests call
# the 64-bit loader directly, so it must be there.
test -x /usr/lib/wine/wine64 || { echo "missing /usr/lib/wine/wine64" >&2; exit 1; }
