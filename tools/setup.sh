#!/usr/bin/env bash
# Installs what the build needs on Debian 12, only what is missing, then brings
# V8 (Debian's libnode 18) into a project-local prefix. Safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libcurl4-openssl-dev libre2-dev nlohmann-json3-dev libssl-dev libutf8proc-dev
  libpugixml-dev libzip-dev libcpp-httplib-dev libboost-dev libpsl-dev publicsuffix
  qt6-base-dev qt6-svg-dev qtkeychain-qt6-dev libqt6svg6 qt6-image-formats-plugins qt6-webengine-dev
  qt6-translations-l10n
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libuv1-dev libicu-dev libc-ares2 libnghttp2-14 libbrotli1 zlib1g
  dbus-daemon gnome-keyring libsecret-1-0 libsecret-tools python3-cryptography curl
  at-spi2-core python3-pyatspi
  fonts-noto-cjk fonts-unifont xvfb xauth xdotool imagemagick iputils-ping procps chromium
  lunar gir1.2-lunardate-3.0 python3-gi
  clang-19 libclang-rt-19-dev llvm lld
  librsvg2-bin desktop-file-utils appstream file x11-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The installed program links the system's libnode 18 (Debian's libnode108).
# A Node.js from another vendor provides nodejs-legacy, which libnode108
# conflicts with: then it stays uninstalled rather than removing that Node.js.
if ! dpkg-query -W -f='${Status}' libnode108 2>/dev/null | grep -q 'install ok installed'; then
  if plan=$(apt-get install --simulate --no-install-recommends libnode108 2>/dev/null) && ! grep -q '^Remv' <<<"$plan"; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libnode108 >/dev/null
  else
    echo "setup: libnode108 not installed (it conflicts with the installed Node.js); the build uses the copy in .deps"
  fi
fi

# V8 10.2 comes from libnode 18. Unpack it beside the tree rather than installing
# libnode-dev: that package conflicts with a Node.js from another vendor.
# libnode108's control files go to DEBIAN/ beside it: its shlibs entry gives the
# Debian package its dependency on libnode108 when the system has none installed.
node_prefix="$root/.deps/node18"
if [ ! -f "$node_prefix/.ok" ] || [ ! -f "$node_prefix/DEBIAN/shlibs" ]; then
  rm -rf "$node_prefix" && mkdir -p "$node_prefix"
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download libnode108 libnode-dev >/dev/null 2>&1) || {
    $sudo apt-get update -qq
    (cd "$tmp" && apt-get download libnode108 libnode-dev >/dev/null)
  }
  for deb in "$tmp"/*.deb; do dpkg -x "$deb" "$node_prefix"; done
  dpkg-deb -e "$tmp"/libnode108_*.deb "$node_prefix/DEBIAN"
  rm -rf "$tmp"
  lib="$node_prefix/usr/lib/x86_64-linux-gnu"
  [ -e "$lib/libnode.so" ] || ln -sf libnode.so.108 "$lib/libnode.so"
  touch "$node_prefix/.ok"
fi
# The Lucide icon SVGs come from npm; the build embeds them (never committed).
lucide_version=1.62.0
npm_prefix="$root/.deps/npm"
if [ ! -f "$npm_prefix/node_modules/lucide-static/icons/x.svg" ] ||
   ! grep -q "\"version\": \"$lucide_version\"" "$npm_prefix/node_modules/lucide-static/package.json"; then
  mkdir -p "$npm_prefix"
  npm install --prefix "$npm_prefix" "lucide-static@$lucide_version" --no-audit --no-fund >/dev/null
fi
# The official MCP client SDK, for the end-to-end tests of the MCP service.
mcp_sdk_version=1.32.2
mcp_prefix="$root/.deps/npm-mcp"
if ! grep -qs "\"version\": \"$mcp_sdk_version\"" "$mcp_prefix/node_modules/@modelcontextprotocol/sdk/package.json"; then
  mkdir -p "$mcp_prefix"
  npm install --prefix "$mcp_prefix" "@modelcontextprotocol/sdk@$mcp_sdk_version" --no-audit --no-fund >/dev/null
fi
echo "setup: ready"
