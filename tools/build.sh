#!/usr/bin/env bash
# Configures and builds into build/ (or $VF_BUILD_DIR). Arguments go to the build step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VF_BUILD_DIR:-$root/build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVF_WERROR=$werror >/dev/null
fi
jobs=${VF_JOBS:-$(nproc)}
cmake --build "$build" --parallel "$jobs" "$@"
