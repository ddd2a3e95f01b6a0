#!/usr/bin/env bash
# Builds Release into build-bench/ (or $BENCH_BUILD_DIR), runs every benchmark and prints each figure beside the
# reference measured in the same run. Uses $DISPLAY, or its own Xvfb when there is none; the idle figures always get
# a private Xvfb, so nothing the other benchmarks show can touch the idle windows. Never fails on a slow machine.
# Start-up and Ctrl+S are measured on all the CPUs the bench may use, on two of them and on one (the first ones of
# its affinity mask): run it as `taskset -c 0-3 ./bench/run.sh` to keep it off CPUs other work loads.
#   BENCH_IDLE_SECONDS (60)  BENCH_STARTUP_RUNS (15)  BENCH_REPETITIONS (6)  BENCH_MIN_TIME (0.1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
startup_runs=${BENCH_STARTUP_RUNS:-15}
repetitions=${BENCH_REPETITIONS:-6}
min_time=${BENCH_MIN_TIME:-0.1}
results=$build/results

say() { printf '[bench %s] %s\n' "$(date +%T)" "$*" >&2; }

"$root/scripts/install-deps.sh"
say "building Release in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARO_BENCH=ON >/dev/null
cmake --build "$build" --parallel --target varo-post empty_window text_window startup_probe replace_bench text_bench export_bench \
  picture_bench picture_memory resident_memory history_memory post_file_bench \
  >"$build/bench-build.log" || { cat "$build/bench-build.log" >&2; exit 1; }
rm -rf "$results"
mkdir -p "$results"

servers=()
idle_pid=
cleanup() {
  [ -n "$idle_pid" ] && kill "$idle_pid" 2>/dev/null || true
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts an Xvfb on a free display and sets $display to it once the server accepts clients.
start_xvfb() {
  local ready=$results/xvfb.$RANDOM
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
  [ -s "$ready" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=:$(head -n1 "$ready")
}

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
  export DISPLAY=$display
fi
start_xvfb
idle_display=$display
bin=$build/bench
# The CPUs of each row: all the bench may use, the first two of them, the first one.
read -r cpus_all cpus_two cpus_one < <(python3 -c '
import os
c = sorted(os.sched_getaffinity(0))
print(",".join(map(str, c)), ",".join(map(str, c[:2])), c[0])')

# The product's cover and the reference's line of text must be painted, not just the window's background. Each
# window stays a second after its first frame and is then closed: its CPU time over that life is the start's cost.
for row in all:$cpus_all two:$cpus_two one:$cpus_one; do
  say "start-up on CPUs ${row#*:}: $startup_runs runs each of varo-post, the two reference windows and varo-post with its start-up on one thread, on $DISPLAY"
  "$bin/startup_probe" startup --runs "$startup_runs" --product "$build/app/varo-post" --detail 0,24,392,197 \
    --reference "$bin/empty_window" --reference "$bin/text_window" --detail 84,263,296,50 \
    --reference "$build/app/varo-post" --label varo-post-inline --env VARO_POST_START_INLINE=1 --detail 0,24,392,197 \
    --cpus "${row#*:}" --linger-ms 1000 --json "$results/startup_${row%%:*}.json" --log-dir "$results" >&2
done

say "idle: ${idle_seconds} s of the three windows untouched on $idle_display, while the in-process benchmarks run"
DISPLAY=$idle_display "$bin/startup_probe" idle --seconds "$idle_seconds" --product "$build/app/varo-post" \
  --reference "$bin/empty_window" --reference "$bin/text_window" --json "$results/idle.json" --log-dir "$results" >"$results/idle.txt" 2>&1 &
idle_pid=$!

for name in replace_bench text_bench export_bench picture_bench post_file_bench; do
  say "$name"
  # Repetitions of a figure and of its reference interleave at random, so a burst of load elsewhere hits both.
  "$bin/$name" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    >"$results/$name.txt" 2>&1 || { cat "$results/$name.txt" >&2; exit 1; }
done

for row in two:$cpus_two one:$cpus_one; do
  say "picture_bench: Ctrl+S on CPUs ${row#*:}"
  taskset -c "${row#*:}" "$bin/picture_bench" --benchmark_filter='save_work|save_floor|same_settings|threads/1$' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time="$min_time" \
    --benchmark_out="$results/picture_bench_${row%%:*}.json" --benchmark_out_format=json \
    >"$results/picture_bench_${row%%:*}.txt" 2>&1 || { cat "$results/picture_bench_${row%%:*}.txt" >&2; exit 1; }
done

say "resident_memory: what stays resident after saves, copies and exports"
"$bin/resident_memory" --json="$results/resident_memory.json" >"$results/resident_memory.txt" 2>&1 ||
  { cat "$results/resident_memory.txt" >&2; exit 1; }

say "history_memory: two phone photographs pasted in turn into every box, 30 rounds"
"$bin/history_memory" --json="$results/history_memory.json" >"$results/history_memory.txt" 2>&1 ||
  { cat "$results/history_memory.txt" >&2; exit 1; }

say "picture_memory: one 3x picture of a post holding 50 MP photographs"
"$bin/picture_memory" --json="$results/picture_memory.json" >"$results/picture_memory.txt" 2>&1 ||
  { cat "$results/picture_memory.txt" >&2; exit 1; }

say "waiting for the idle figures"
wait "$idle_pid" || { cat "$results/idle.txt" >&2; exit 1; }
idle_pid=

python3 "$root/bench/report.py" "$results" | tee "$results/table.txt"
