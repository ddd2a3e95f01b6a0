#!/usr/bin/env bash
# Sets up, builds the tool alone (not the tests or benchmarks) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
# The test command's own build directory: what is built here it finds built.
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel --target varo-post
exec "$build/app/varo-post"
