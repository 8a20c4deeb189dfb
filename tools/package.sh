#!/usr/bin/env bash
# Sets up, builds and makes the Debian package build/vellumfield_<version>_amd64.deb
# (CPack), then checks its control data. Install it with: sudo apt install ./build/<file>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh"
build=${VF_BUILD_DIR:-$root/build}
cd "$build"
cpack -G DEB
ctest -R '^install_package$' --output-on-failure
