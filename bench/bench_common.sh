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
