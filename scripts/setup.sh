#!/usr/bin/env bash
# Installs what building needs, when it is missing: a C++ compiler, CMake
# and make; and for the test suite also GoogleTest and Python 3 (for the
# black-box case runner) and libz80ex (the reference of the simulator's
# core test). Usage: scripts/setup.sh [tools]; with "tools"
# only what building the programs needs is installed.
set -euo pipefail
need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v make >/dev/null 2>&1 || need+=(make)
if [ "${1:-}" != tools ]; then
  [ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v python3 >/dev/null 2>&1 || need+=(python3)
  # libz80ex: the reference emulator of zsim's core test (a test-only library)
  [ -e /usr/include/z80ex/z80ex.h ] || need+=(libz80ex-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
