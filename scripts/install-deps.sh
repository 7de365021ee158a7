#!/usr/bin/env bash
# Brings a fresh Debian machine to a state where every preset builds and every
# test runs. Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # native host: build tools, the portable core's libraries, tests and fuzzing
  # (libdeflate: mksetup's deflater; the Windows builds of mksetup use zlib, as
  # there is no MinGW package of it)
  cmake ninja-build pkg-config python3 g++ clang libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libgtest-dev libgmock-dev googletest nettle-dev libjpeg-dev
  # Windows builds: MinGW-w64 for x86_64 and i686 with zlib
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 libz-mingw-w64-dev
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

# libjpeg, libdeflate and zlib for the Windows builds (the first two have no
# MinGW packages, zlib's is not built for size) are built once from the
# distribution's own source packages into a cache that CMake finds
# (TARN_MINGW_DEPS, default /opt/tarn-mingw-deps/<triple>).
MINGW_DEPS="${TARN_MINGW_DEPS:-/opt/tarn-mingw-deps}"
# fetch_source PACKAGE DIR-PATTERN: unpacks the source package into the cache
# once.
fetch_source() {
  local package="$1" pattern="$2"
  ls -d "$MINGW_DEPS"/src/$pattern >/dev/null 2>&1 && return 0
  # A deb-src entry made from the machine's own binary sources.
  local src_list=/etc/apt/sources.list.d/tarn-deb-src.sources
  if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$src_list" ] && continue
      grep -q '^Types: deb$' "$f" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$f"
      echo
    done | $SUDO tee "$src_list" >/dev/null
    $SUDO apt-get update -qq
  fi
  mkdir -p "$MINGW_DEPS/src"
  (cd "$MINGW_DEPS/src" && apt-get source -qq "$package" >/dev/null 2>&1) && return 0
  # The newest version's files can be missing from the mirror (an update
  # published with its binaries only); the release's other versions are tried.
  local version
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -urV); do
    (cd "$MINGW_DEPS/src" && apt-get source -qq "$package=$version" >/dev/null 2>&1) && return 0
  done
  echo "cannot fetch the source package $package" >&2
  return 1
}
build_mingw_libjpeg() {
  local triple="$1" prefix="$MINGW_DEPS/$1"
  [ -f "$prefix/lib/libjpeg.a" ] && return 0
  fetch_source libjpeg-turbo 'libjpeg-turbo-*/CMakeLists.txt'
  local src work
  src="$(ls -d "$MINGW_DEPS"/src/libjpeg-turbo-*/ | head -1)"
  work="$(mktemp -d)"
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="${triple%%-*}" \
    -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_RC_COMPILER="$triple-windres" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null
  cmake --build "$work" -j2 --target jpeg-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/libjpeg.a" "$prefix/lib/"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$work/jconfig.h" "$prefix/include/"
  rm -rf "$work"
}
# c_flags TRIPLE BASE-FLAGS: the flags the C libraries are built with. Their
# code never has a C++ exception pass through it (they call nothing of
# ours), so the i686 build, whose unwind tables serve C++ exceptions only,
# leaves them out (6 KB of the setup program); x86_64 keeps them, as the
# system's own stack walks need them there.
c_flags() {
  case "$1" in
    i686-*) echo "$2 -fno-asynchronous-unwind-tables -fno-unwind-tables" ;;
    *) echo "$2" ;;
  esac
}
# built_with FILE FLAGS: true when FILE was built with FLAGS (a cache made
# with other flags is built again).
built_with() { [ -f "$1" ] && [ "$(cat "$1.flags" 2>/dev/null)" = "$2" ]; }
# The setup program inflates and checks its package with libdeflate.
build_mingw_libdeflate() {
  local triple="$1" prefix="$MINGW_DEPS/$1" flags
  flags="$(c_flags "$1" -O2)"
  built_with "$prefix/lib/libdeflate.a" "$flags" && return 0
  fetch_source libdeflate 'libdeflate-*/libdeflate.h'
  local src work
  src="$(ls -d "$MINGW_DEPS"/src/libdeflate-*/ | head -1)"
  work="$(mktemp -d)"
  cp -r "$src/." "$work/"
  # Its makefile names the MinGW static library libdeflatestatic.lib.
  make -s -C "$work" CC="$triple-gcc" AR="$triple-ar" CFLAGS="$flags" libdeflatestatic.lib >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$work/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  echo "$flags" >"$prefix/lib/libdeflate.a.flags"
  cp "$src/libdeflate.h" "$prefix/include/"
  rm -rf "$work"
}
# zlib: the distribution's MinGW library is built for speed and without
# function sections, so every program carries all of its deflate, trees and
# checksum code. Built for size with one section per function, the setup
# program takes only what it calls (13 KB less; level-9 deflate about 4 %
# slower). Nothing here reads or writes gzip files: without the gzip wrapper
# (NO_GZIP, and no gz* functions) the deflater needs no CRC-32 code, and the
# setup program, which has its own, carries none of zlib's (6 KB). Without
# the source package the packaged library serves.
build_mingw_zlib() {
  local triple="$1" prefix="$MINGW_DEPS/$1" flags
  flags="$(c_flags "$1" "-Os -ffunction-sections -fdata-sections -DNO_GZIP")"
  built_with "$prefix/lib/libz.a" "$flags" && return 0
  if ! fetch_source zlib 'zlib-*/zlib.h'; then
    echo "note: the Windows builds use the packaged zlib" >&2
    return 0
  fi
  local src work f
  src="$(ls -d "$MINGW_DEPS"/src/zlib-*/ | head -1)"
  work="$(mktemp -d)"
  for f in adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil; do
    # shellcheck disable=SC2086 # the flags are words
    "$triple-gcc" $flags -I"$src" -c "$src/$f.c" -o "$work/$f.o"
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  "$triple-ar" rcs "$work/libz.a" "$work"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  cp "$work/libz.a" "$prefix/lib/"
  echo "$flags" >"$prefix/lib/libz.a.flags"
  rm -rf "$work"
}
SUDO="${SUDO:-}"
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
[ -w "$(dirname "$MINGW_DEPS")" ] || [ -w "$MINGW_DEPS" ] || { $SUDO mkdir -p "$MINGW_DEPS" && $SUDO chown "$(id -u)" "$MINGW_DEPS"; }
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  build_mingw_libjpeg "$triple"
  build_mingw_libdeflate "$triple"
  build_mingw_zlib "$triple"
done
