# Shared by the benchmark scripts; sourced with root set to the checkout.

# The peer benchmark's folder: BENCH_PEER, else ../shared/bench-peer next to
# the checkout, else /work/shared/bench-peer. Ends the script when none is
# there.
find_peer_bench() {
  local candidate
  for candidate in ${BENCH_PEER:-} "$root/../shared/bench-peer" /work/shared/bench-peer; do
    if [ -x "$candidate/run_nsis.sh" ]; then
      peer=$candidate
      return
    fi
  done
  echo "peer benchmark not found: set BENCH_PEER" >&2
  exit 2
}

# Builds what a benchmark runs and makes its resources: the native tools
# named in NATIVE_TARGETS and the Windows programs in WINDOWS_TARGETS (one
# word list each), then the demo's languages, page sets and finaliser in
# WORK/resources/project. Sets native, windows, work and resources.
#
#   prepare_bench DEFAULT_WORK "NATIVE_TARGETS" "WINDOWS_TARGETS"
prepare_bench() {
  native=$root/build/native
  windows=$root/build/win64
  [ -f "$native/build.ninja" ] || cmake --preset native >/dev/null
  cmake --build "$native" --target $2 >/dev/null
  [ -f "$windows/build.ninja" ] || cmake --preset win64 >/dev/null
  cmake --build "$windows" --target $3 >/dev/null
  work=${WORK:-$1}
  mkdir -p "$work"
  TARN_NATIVE=$native TARN_WINDOWS=$windows scripts/demo.sh "$work/resources/demo.exe" >/dev/null
  resources=$work/resources/project
}

# Writes the benchmark's setup script to FILE: the demo's page sets,
# languages and change log (from the demo project made in resources/project
# beside FILE), and the payload from FOLDER (a name beside the script).
write_bench_script() {
  cp "$(dirname "$1")/resources/project/changes.rtf" "$(dirname "$1")/changes.rtf"
  cat >"$1" <<TSS
name "Bench Game"
shortname "BenchGame"
installdir "C:\\bench\\inst"
changelog changes.rtf
pages DemoInstall
language English
prefix Bench
uninstallpages DemoUninstall
uninstalllanguage English
file $2\\
TSS
}
