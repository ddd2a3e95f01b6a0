#!/usr/bin/env bash
# Sets up, builds and runs every test; starts its own X server when there is no display.
# --quick: only the unit and window tests, without the sanitizer pass.
set -euo pipefail
quick=false
if [ "${1:-}" = "--quick" ]; then
  quick=true
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--quick]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/build.sh"

# No test talks to a session bus. Without one, libdbus forks to autolaunch a bus in every Qt process; under the
# sanitizers that child may block forever on an allocator lock another thread held at the fork, hanging the test.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$build/no-session-bus"

run_ctest() {
  local dir=$1
  shift
  local ctest=(ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$(nproc)" "$@")
  if [ -n "${DISPLAY:-}" ]; then
    "${ctest[@]}"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${ctest[@]}"
  fi
}
if $quick; then
  run_ctest "$build" -L 'unit|widgets' -LE soak
  exit
fi
run_ctest "$build"

# The same suite again with address, undefined-behaviour and leak checking; it closes the run.
sanitize=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
BUILD_DIR=$sanitize "$root/scripts/build.sh" -DVARO_SANITIZE=ON -DVARO_BENCH=OFF
# libxkbcommon-x11 hands strndup X atom names that are not NUL-terminated, which the strndup check reports
# inside the system library at every start; the check stays on for everything else.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:intercept_strndup=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer.supp:print_suppressions=0
run_ctest "$sanitize" -LE 'e2e|packaging|bench|soak'
