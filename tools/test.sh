#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest (-L feed, -R Name).
# VF_SANITIZE=1 builds and runs them under ASan and UBSan instead (build-asan/):
#   VF_SANITIZE=1 tools/test.sh -R DestructiveActions
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh"
if [ "${VF_SANITIZE:-}" = 1 ]; then
  build=${VF_BUILD_DIR:-$root/build-asan}
  # Reports name files and lines; a use after free stops the test at once.
  # Leaks are not checked: V8 and Qt keep process-wide state to the end.
  sym=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0${sym:+:external_symbolizer_path=$sym}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
  build=${VF_BUILD_DIR:-$root/build}
fi
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "${VF_JOBS:-$(nproc)}" --timeout 300 "$@"
