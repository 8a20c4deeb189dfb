#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest (-L feed, -R Name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh"
build=${VF_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "${VF_JOBS:-$(nproc)}" --timeout 300 "$@"
