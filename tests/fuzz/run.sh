#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, makes the seed corpus and runs every target
# in parallel for the given seconds (default 600). Exits non-zero when any target found something.
#
# usage: tests/fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail

seconds=${1:-600}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds-per-target]" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build-fuzz"
here="$root/tests/fuzz"
out="$build/fuzz-run"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DVARO_FUZZ=ON -DVARO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target fuzz_targets
bin="$build/tests/fuzz"

# Seeds are regenerated every run; what the fuzzers add lives on in corpus/ between runs.
# The previous run's findings are kept aside once, not counted again.
rm -rf "$out/seeds" "$out/logs" "$out/dict" "$out/artifacts.previous"
[ -d "$out/artifacts" ] && mv "$out/artifacts" "$out/artifacts.previous"
mkdir -p "$out/seeds" "$out/logs" "$out/dict" "$out/corpus" "$out/artifacts"
python3 "$here/make_corpus.py" "$out/seeds" --jpeg-seeds "$bin/jpeg_seeds"
mkdir -p "$out/seeds/post" "$out/seeds/post-json"
"$bin/post_file_seeds" "$out/seeds"
cat "$here"/dict/*.dict >"$out/dict/all.dict"
for d in "$here"/dict/*.dict; do cp "$d" "$out/dict/"; done

# target: seed directories (under seeds/) and dictionary
declare -A seeds=(
  [fuzz_decode]="jpeg png bmp icon gif pcx"
  [fuzz_bmp_export]="bmp"
  [fuzz_hint]="hint"
  [fuzz_jpeg]="jpeg"
  [fuzz_png]="png"
  [fuzz_gif]="gif"
  [fuzz_icon]="icon"
  [fuzz_pcx]="pcx"
  [fuzz_exif]="exif"
  [fuzz_post_file]="post"
  [fuzz_post_json]="post-json"
)
declare -A dicts=(
  [fuzz_decode]=all [fuzz_bmp_export]=bmp [fuzz_hint]=all [fuzz_jpeg]=jpeg
  [fuzz_png]=png [fuzz_gif]=gif [fuzz_icon]=icon [fuzz_pcx]=pcx [fuzz_exif]=exif [fuzz_post_file]=post
  [fuzz_post_json]=post
)
targets=(fuzz_decode fuzz_bmp_export fuzz_hint fuzz_jpeg fuzz_png fuzz_gif fuzz_icon fuzz_pcx fuzz_exif fuzz_post_file
  fuzz_post_json)
# Only these targets, when named: VARO_FUZZ_TARGETS="fuzz_post_file fuzz_post_json" tests/fuzz/run.sh 300
[ -n "${VARO_FUZZ_TARGETS:-}" ] && read -r -a targets <<<"$VARO_FUZZ_TARGETS"

echo "fuzzing ${#targets[@]} targets for ${seconds} s each; logs in $out/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  dirs=()
  for s in ${seeds[$t]}; do dirs+=("$out/seeds/$s"); done
  # The regression inputs are seeds too: every target re-checks every past finding first.
  [ -d "$here/regressions" ] && dirs+=("$here/regressions")
  # -report_slow_units=1 flags any input taking a second or more (an artifact named slow-unit-*).
  (
    start=$(date +%s)
    rc=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=1048576 \
      -report_slow_units=1 -print_final_stats=1 -dict="$out/dict/${dicts[$t]}.dict" \
      -artifact_prefix="$out/artifacts/$t/" "$out/corpus/$t" "${dirs[@]}" >"$out/logs/$t.log" 2>&1 || rc=$?
    echo $(($(date +%s) - start)) >"$out/logs/$t.seconds"
    exit $rc
  ) &
  pids+=($!)
done
status=()
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then status[$i]=0; else status[$i]=$?; fi
done

printf '\n%-16s %12s %8s %8s  %s\n' target executions seconds exec/s result
found=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$out/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(cat "$out/logs/$t.seconds" 2>/dev/null || true)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  artifacts=$(find "$out/artifacts/$t" -type f | wc -l)
  rm -f "$out/logs/$t.seconds"
  result=clean
  if [ "${status[$i]}" -ne 0 ] || [ "$artifacts" -gt 0 ]; then
    result="FOUND (exit ${status[$i]}, $artifacts artifact(s) in $out/artifacts/$t)"
    found=1
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$t" "${runs:-?}" "${took:-?}" "${speed:-?}" "$result"
done
exit $found
