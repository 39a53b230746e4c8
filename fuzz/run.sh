#!/usr/bin/env bash
# run.sh BUILD_DIR SECONDS: runs every fuzz target that BUILD_DIR's fuzzing build made, side by side,
# for about SECONDS of processor time each; fails when any of them finds a crash, a hang or an
# excess of memory, and says where the input that did it is.
#
# The targets share the processors this process may use: with fewer processors than targets,
# each runs SECONDS x targets / processors of wall-clock time. Each keeps what it learns in
# BUILD_DIR/fuzz/corpus/NAME between runs, and starts from that, fuzz/corpus/NAME,
# fuzz/regressions/NAME and its seeds.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")" && pwd)
# An input that takes longer than this is a hang; a process that grows past this (or a single
# allocation of as much) is out of memory.
input_timeout_seconds=10
rss_limit_mb=2048
# Longer inputs (the seeds are cut to this too) take most of a target's time for little.
longest_input_bytes=65536

mapfile -t targets < "$build/fuzz/targets.txt"
processors=$(nproc)
count=${#targets[@]}
sharing=$(( count < processors ? count : processors ))
wall_seconds=$(( (seconds * count + sharing - 1) / sharing ))
echo "fuzz: $count targets on $processors processors, $wall_seconds s each"

pids=()
names=()
for line in "${targets[@]}"; do
  read -r name formats <<<"$line"
  work="$build/fuzz/work/$name"
  mkdir -p "$work/corpus" "$work/findings"
  rm -f "$work/findings"/*
  corpora=("$work/corpus")
  for kept in "$source_dir/corpus/$name" "$source_dir/regressions/$name"; do
    [ -d "$kept" ] && corpora+=("$kept")
  done
  for format in $formats; do corpora+=("$build/fuzz/seeds/$format"); done
  # Standard output closed: the .xp loader says why a file gives no picture there, every time.
  "$build/fuzz/fuzz_$name" -max_total_time="$wall_seconds" -timeout="$input_timeout_seconds" \
    -rss_limit_mb="$rss_limit_mb" -max_len="$longest_input_bytes" -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "${corpora[@]}" >"$work/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  work="$build/fuzz/work/$name"
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $name: ${runs:-?} inputs, nothing found"
    continue
  fi
  failed=1
  echo "fuzz: $name: FOUND A FAULT (status $rc) after ${runs:-?} inputs; the end of $work/log:"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*broken promise|==[0-9]+== ERROR: libFuzzer)' "$work/log" | head -n 5 || true
  tail -n 30 "$work/log"
  for finding in "$work/findings"/*; do
    [ -e "$finding" ] || continue
    echo "fuzz: the input: $finding"
    echo "fuzz: keep it as a test: cp '$finding' '$source_dir/regressions/$name/'"
  done
done
exit "$failed"
