#!/usr/bin/env bash
# Builds the playground, the tool-chain in a web page: the five programs as
# one WebAssembly module (Debian's emscripten, the wasm preset, in
# build-wasm/) and the page that runs it. Installs what building needs when
# it is missing (emscripten, cmake, make, python3), through apt-get.
# Usage: scripts/playground.sh [test]
#   test  then runs the playground's tests (ctest --preset wasm): the mode
#         of new outputs under node, and the page in headless Chromium
#         against the native programs of build/bin, which are built first;
#         installs Chromium and npm when missing, and the test's
#         playwright-core with npm ci (it drives the Chromium installed and
#         downloads no browser of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
testing=false
case "${1:-}" in
  test) testing=true ;;
  "") ;;
  *) echo "usage: scripts/playground.sh [test]" >&2; exit 2 ;;
esac

need=()
command -v emcc >/dev/null 2>&1 || need+=(emscripten)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if $testing; then
  command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 || need+=(chromium)
  command -v npm >/dev/null 2>&1 || need+=(npm)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

# Debian's emscripten runs its JavaScript tools with the node on PATH; a
# node that is not Debian's does not look in Debian's module directory,
# where emscripten's acorn is.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset wasm >/dev/null
cmake --build --preset wasm
echo "The page: build-wasm/playground/quarn-playground.html (open it in a browser, from disk)"
echo "For a web server: build-wasm/playground/web/ (index.html and the module's two files)"

if $testing; then
  # The native programs the page is compared with, built from these sources.
  if [ -f build/CMakeCache.txt ]; then
    cmake --build build -j"$(nproc)" --target quarn lister zsim
  else
    bash scripts/build.sh build -DQUARN_TESTS=OFF
  fi
  [ -d playground/test/node_modules/playwright-core ] ||
    (cd playground/test && npm ci --no-audit --no-fund)
  ctest --preset wasm
fi
