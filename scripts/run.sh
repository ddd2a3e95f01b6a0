#!/usr/bin/env bash
# Sets up, builds and starts the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/app/varo-post"
