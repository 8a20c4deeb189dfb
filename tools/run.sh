#!/usr/bin/env bash
# Sets up, builds and starts Vellumfield. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" --target vellumfield
build=${VF_BUILD_DIR:-$root/build}
exec "$build/src/vellumfield" "$@"
