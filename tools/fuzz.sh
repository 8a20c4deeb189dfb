#!/usr/bin/env bash
# Builds the fuzz targets with clang-19 (libFuzzer, ASan, UBSan) into
# build-fuzz/ and runs each on its corpus for a short fixed time; any finding
# (crash, leak, timeout over 2 s, memory over 512 MB) fails the run.
#   tools/fuzz.sh                 build, then run every target for VF_FUZZ_SECONDS (20)
#   tools/fuzz.sh build           build only
#   tools/fuzz.sh <target> [args] build, then run one target with libFuzzer arguments
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VF_FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVF_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-19 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "${VF_JOBS:-$(nproc)}"
[ "${1:-}" = build ] && exit 0

# Suppressions match V8's functions by name, so reports must be symbolized:
# name the symbolizer outright (the sanitizers' own search can miss it).
sym=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
symopt=${sym:+external_symbolizer_path=$sym}
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${symopt:+:$symopt}${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="${symopt}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# Targets that write files (a jar's or a store's, the MCP data folder) do so
# in memory when it can: every write syncs, which on a disk allows only tens
# of runs a second.
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# A finding stops libFuzzer with a non-zero status and leaves crash-*,
# leak-*, timeout-* or oom-* in the artifacts folder.
run() {
  local t=$1; shift
  local corpus="$root/fuzz/corpus/$t" dict=() work="$build/fuzz-work/$t"
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  mkdir -p "$work/corpus" "$work/artifacts"
  # New inputs go to the work folder; the committed seeds stay as they are.
  "$build/fuzz/$t" "$work/corpus" "$corpus" "${dict[@]}" -timeout=2 -rss_limit_mb=512 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@"
}

if [ $# -gt 0 ]; then
  run "$@"
  exit
fi
seconds=${VF_FUZZ_SECONDS:-20}
failed=()
mkdir -p "$build/fuzz-work"
# a target is a source with the fuzzer entry point (not the shared sanitizer options)
for src in $(grep -l LLVMFuzzerTestOneInput "$root"/fuzz/*.cpp); do
  t=$(basename "$src" .cpp)
  echo "fuzz: $t for ${seconds}s"
  if ! run "$t" -max_total_time="$seconds" >"$build/fuzz-work/$t.log" 2>&1; then
    tail -n 40 "$build/fuzz-work/$t.log"
    failed+=("$t")
  fi
  grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz-work/$t.log" | tail -n 1 || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no findings"
