#!/usr/bin/env bash
# The main job: build the example setup with the compiler and show what it
# holds. (Installing it silently under Wine joins once the setup program can.)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x scripts/demo.sh ]; then
  exec scripts/demo.sh "$@"
fi
cmake --preset native >/dev/null
cmake --build --preset native --target tnpinspect
echo "The compiler is not built yet; listing a package needs a file: build/native/tnpinspect FILE"
