#!/usr/bin/env bash
# Sets up, builds and runs every test; starts its own X server when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"

run_ctest() {
  if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$(nproc)"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
      ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$(nproc)"
  fi
}
run_ctest "$build"
