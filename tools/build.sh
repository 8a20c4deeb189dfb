#!/usr/bin/env bash
# Configures and builds into build/ (or $VF_BUILD_DIR). Arguments go to the build step.
# VF_SANITIZE=1: the ASan and UBSan build with clang-19, into build-asan/. It
# compiles each file alone (no unity batches), so a file that builds only
# because a neighbour in its batch brought an include or a `using` fails there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
config=(-DVF_WERROR=$werror)
if [ "${VF_SANITIZE:-}" = 1 ]; then
  build=${VF_BUILD_DIR:-$root/build-asan}
  config=(-DVF_WERROR=OFF -DVF_SANITIZE=ON -DVF_UNITY_BUILD=OFF -DCMAKE_CXX_COMPILER=clang++-19)
else
  build=${VF_BUILD_DIR:-$root/build}
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "${config[@]}" >/dev/null
fi
jobs=${VF_JOBS:-$(nproc)}
cmake --build "$build" --parallel "$jobs" "$@"
