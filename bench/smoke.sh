#!/usr/bin/env bash
# Proves every benchmark still runs: each program once, with the smallest inputs and the shortest times.
set -euo pipefail
bin=$1
app=$2
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
tiny=(--benchmark_min_time=0.001 --benchmark_repetitions=1)
run() {
  "$@" >"$log/out" 2>&1 || { cat "$log/out"; echo "failed: $*"; exit 1; }
  if grep -q "ERROR OCCURRED" "$log/out"; then cat "$log/out"; echo "a benchmark reported an error: $*"; exit 1; fi
}
run "$bin/replace_bench" --sizes=1 --portrait-sizes=1 "${tiny[@]}"
run "$bin/text_bench" "${tiny[@]}"
run "$bin/export_bench" "${tiny[@]}"
run "$bin/picture_bench" "${tiny[@]}" --benchmark_filter='save|copy|render|default|same_settings|threads/1|level/1/8'
run "$bin/post_file_bench" --megapixels=1 "${tiny[@]}"
run "$bin/picture_memory" --megapixels=1 --json="$log/picture_memory.json"
run "$bin/resident_memory" --megapixels=1 --json="$log/resident_memory.json"
run "$bin/history_memory" --megapixels=1 --rounds=2 --json="$log/history_memory.json"
run "$bin/startup_probe" startup --runs 1 --product "$app" --detail 0,24,392,197 --reference "$bin/empty_window" \
  --reference "$bin/text_window" --detail 84,263,296,50 \
  --reference "$app" --label varo-post-inline --env VARO_POST_START_INLINE=1 --detail 0,24,392,197 \
  --json "$log/startup_one.json" --log-dir "$log" --linger-ms 10 --cpus "$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')"
run "$bin/startup_probe" idle --seconds 1 --product "$app" --reference "$bin/empty_window" \
  --reference "$bin/text_window" --log-dir "$log"
run python3 "$(dirname "$0")/report.py" "$log"
grep -q "against itself with its start-up threads removed" "$log/out" || { cat "$log/out"; echo "no row beside the tool without start-up threads"; exit 1; }
echo "every benchmark ran"
