#!/usr/bin/env bash
# What a cold build costs: copies this tree (committed and uncommitted files,
# .deps linked) into a temporary folder, builds it there with the compiler
# cache off and prints the CPU minutes of the program alone (the vellumfield
# target) and of the whole build (everything tools/test.sh builds).
#
# CPU time is user + system time of the build tool and every compiler and
# linker it ran (/usr/bin/time on `cmake --build`); wall time depends on the
# machine's other load, CPU time much less. The sum of the build's step times
# (.ninja_log, wall per step) is printed beside it as a cross-check.
#
# Extra arguments go to the configure step (e.g. -DVF_WERROR=ON).
# VF_JOBS sets the parallel jobs; VF_KEEP=1 keeps the folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x /usr/bin/time ] || { echo "build-cost: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
[ -d "$root/.deps" ] || { echo "build-cost: run tools/setup.sh first" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vf-build-cost.XXXXXX")
if [ "${VF_KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$tmp"' EXIT
fi
mkdir -p "$tmp/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
   tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$tmp/src"
ln -s "$root/.deps" "$tmp/src/.deps"

export CCACHE_DISABLE=1
jobs=${VF_JOBS:-$(nproc)}
build="$tmp/build"

# cpu_of <name> <command...>: runs the command and prints its CPU seconds.
cpu_of() {
  local out="$tmp/time.$1"
  shift
  /usr/bin/time -f "%U %S" -o "$out" "$@" >"$tmp/log" 2>&1 || { tail -40 "$tmp/log" >&2; exit 1; }
  awk '{printf "%.1f", $1 + $2}' "$out"
}
# The sum of the step times in .ninja_log so far, in seconds.
step_sum() {
  awk '!/^#/ { s += ($2 - $1) / 1000 } END { printf "%.1f", s }' "$build/.ninja_log"
}

echo "build-cost: copy in $tmp, $jobs jobs, compiler cache off"
conf=$(cpu_of configure cmake -S "$tmp/src" -B "$build" -G Ninja "$@")
prog=$(cpu_of program cmake --build "$build" --parallel "$jobs" --target vellumfield)
prog_steps=$(step_sum)
prog_n=$(grep -vc '^#' "$build/.ninja_log")
rest=$(cpu_of rest cmake --build "$build" --parallel "$jobs")
all_steps=$(step_sum)
all_n=$(grep -vc '^#' "$build/.ninja_log")

awk -v c="$conf" -v p="$prog" -v r="$rest" -v ps="$prog_steps" -v as="$all_steps" -v pn="$prog_n" -v an="$all_n" 'BEGIN {
  printf "%-22s %6.1f CPU-min\n", "configure:", c / 60
  printf "%-22s %6.1f CPU-min  (%d steps; step times sum %.1f min)\n", "program (vellumfield):", p / 60, pn, ps / 60
  printf "%-22s %6.1f CPU-min  (%d steps; step times sum %.1f min)\n", "whole build:", (p + r) / 60, an, as / 60
}'
