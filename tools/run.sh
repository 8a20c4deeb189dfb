#!/usr/bin/env bash
# Sets up, builds and starts Vellumfield. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" --target vellumfield
build=${VF_BUILD_DIR:-$root/build}
bin="$build/src/vellumfield"
# The window needs a display; on a machine without one (a server, CI) it runs
# on a virtual X display instead. --version and --mcp-stdio need none.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--version" ] && [ "${1:-}" != "--mcp-stdio" ]; then
  echo "run: no display found; starting on a virtual display (xvfb-run)" >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$bin" "$@"
fi
exec "$bin" "$@"
