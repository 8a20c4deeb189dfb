#!/usr/bin/env bash
# The install checks CTest runs (cmake/install.cmake):
#   install_test.sh tree <build> <app id> <version> <libnode> <program>...
#     installs the build into a temporary folder and checks the tree: the
#     programs, the launcher entry, the metadata, the icons, and that the
#     program runs from there on the system's libraries alone.
#   install_test.sh package <build> <app id> <version>
#     checks the Debian package tools/package.sh built (exit 77: none built).
set -euo pipefail
mode=$1 build=$2 app_id=$3 version=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# No RPATH or RUNPATH: an installed program must not look into the build's .deps.
check_no_runpath() {
  if readelf -d "$1" | grep -E '\((RPATH|RUNPATH)\)'; then fail "$1 has a library search path"; fi
}

# Every search path of every program the build made is absolute: the loader
# reads an empty or relative element against the current folder, where a
# planted library would be loaded.
check_build_runpaths() {
  local f paths entry count=0
  while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$f")" = $'\x7fELF' ] || continue
    count=$((count + 1))
    paths=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [ -n "$paths" ] || continue
    # A trailing ":" is an empty last element too.
    while IFS= read -r entry; do
      [[ "$entry" == /* ]] || fail "$f: library search path \"$paths\" has the element \"$entry\""
    done < <(tr ':' '\n' <<<"$paths:x" | sed '$d')
  done < <(find "$1" -path "$1/CMakeFiles" -prune -o -type f -perm -u+x -print0)
  [ "$count" -gt 0 ] || fail "no programs in $1"
}

# Every icon size the build draws, in its hicolor folder at its size.
check_icons() {
  local root=$1
  [ -f "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "the scalable icon is missing"
  local size png
  for size in 16 24 32 48 64 128 256 512; do
    png="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$png" ] || fail "icon $png is missing"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  done
}

tree() {
  local libnode=$1
  shift
  local prefix=$tmp/prefix
  check_build_runpaths "$build"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local p
  for p in "$@"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
    check_no_runpath "$prefix/bin/$p"
  done

  local desktop=$prefix/share/applications/$app_id.desktop
  [ -f "$desktop" ] || fail "the launcher entry is missing"
  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  local key
  for key in "Exec=vellumfield" "Icon=$app_id" "StartupWMClass=vellumfield" "Name[zh_CN]=观澜台"; do
    grep -qxF "$key" "$desktop" || fail "the launcher entry lacks $key"
  done

  local meta=$prefix/share/metainfo/$app_id.metainfo.xml
  [ -f "$meta" ] || fail "the metadata is missing"
  out=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli validate: $out"
  grep -qF "<release version=\"$version\"" "$meta" || fail "the metadata does not name release $version"
  grep -qF "<screenshot type=\"default\">" "$meta" || fail "the metadata has no screenshot"

  check_icons "$prefix"

  # From a folder of its own with a bare environment: only the system's
  # libraries. Where libnode108 cannot be installed (a Node.js from another
  # vendor conflicts), the loader is lent that one library and nothing else.
  # Web requests go to a closed loopback port.
  local env=(env -i PATH=/usr/bin:/bin HOME="$tmp" VELLUMFIELD_DATA="$tmp/data" VELLUMFIELD_LANG=en
             http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 all_proxy=http://127.0.0.1:9)
  if ! /sbin/ldconfig -p | grep -q 'libnode\.so\.108 '; then
    echo "libnode108 is not installed: lending the loader $libnode alone"
    mkdir "$tmp/lent" && cp "$libnode" "$tmp/lent/"
    env+=(LD_LIBRARY_PATH="$tmp/lent")
  fi
  mkdir "$tmp/cwd" && cd "$tmp/cwd"
  local libs
  libs=$("${env[@]}" ldd "$prefix/bin/vellumfield")
  if grep -vE "=> (/usr)?/lib/|=> $tmp/lent/|^\s*(linux-vdso|/lib64/ld-linux)" <<<"$libs"; then
    fail "libraries resolved outside the system"
  fi
  out=$("${env[@]}" "$prefix/bin/vellumfield" --version) || fail "the installed program does not start: $out"
  [ "$out" = "vellumfield $version" ] || fail "--version printed: $out"

  # The window's class is the launcher entry's StartupWMClass, so the two group.
  local wm_class found
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
  # shellcheck disable=SC2016 # the inner script's own arguments
  found=$("${env[@]}" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & pid=$!
    for _ in $(seq 120); do
      w=$(xdotool search --onlyvisible --name "^Vellumfield\$" 2>/dev/null | head -1)
      [ -n "$w" ] && break
      sleep 0.5
    done
    [ -n "$w" ] && xprop -id "$w" WM_CLASS
    kill "$pid"; wait "$pid"' _ "$prefix/bin/vellumfield") || true
  [[ "$found" == *", \"$wm_class\"" ]] || fail "the window's class is not the launcher entry's StartupWMClass $wm_class: ${found:-no window}"
}

package() {
  local deb=$build/vellumfield_${version}_amd64.deb
  if [ ! -f "$deb" ]; then
    echo "no package at $deb (tools/package.sh builds it)"
    exit 77
  fi
  local info
  info=$(dpkg-deb --info "$deb")
  local field
  for field in "Package: vellumfield" "Version: $version" "Architecture: amd64" "Section: utils" \
               "Priority: optional"; do
    grep -qxF " $field" <<<"$info" || fail "the control data lacks $field"
  done
  grep -qE '^ Description: .+' <<<"$info" || fail "the control data has no description"
  local depends
  depends=$(sed -n 's/^ Depends: //p' <<<"$info")
  # From the linked libraries; libnode from Debian's package, not a vendor's Node.js.
  for field in libnode108 libqt6core6 libqt6widgets6 libcurl4 libc6; do
    grep -qE "(^|, )$field( |,|$)" <<<"$depends" || fail "Depends lacks $field: $depends"
  done
  grep -qE '(^|, )nodejs' <<<"$depends" && fail "Depends names nodejs: $depends"
  # No maintainer scripts: installing and removing touch nothing but the
  # package's own files, so the user's data folder stays.
  local scripts
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vE '^\./?$|^\./(control|md5sums)$' || true)
  [ -z "$scripts" ] || fail "unexpected control files: $scripts"
  local contents
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  if grep -vE '^\./usr/' <<<"$contents" | grep -vxF './'; then fail "files outside /usr"; fi
  dpkg-deb -x "$deb" "$tmp/root"
  check_icons "$tmp/root/usr"
  check_no_runpath "$tmp/root/usr/bin/vellumfield"
  [ -f "$tmp/root/usr/share/applications/$app_id.desktop" ] || fail "the package lacks the launcher entry"
  [ -f "$tmp/root/usr/share/metainfo/$app_id.metainfo.xml" ] || fail "the package lacks the metadata"
  if grep -rlE '/work/|\.deps/' "$tmp/root/usr/share"; then fail "paths of the build machine in the package"; fi
}

case $mode in
  tree) tree "$@" ;;
  package) package ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok"
