#!/usr/bin/env bash
# Runs the sync model check (tests/core/sync/sync_model.h) over many seeds and prints every seed
# that breaks a rule, with what broke it. The seeds run in chunks, one test process per chunk,
# several at once.
#
#   bench/sync_model_check.sh [first-seed] [count] [jobs] [steps]
#
# Defaults: seeds 1 to 300, 4 jobs, the suite's steps per seed. TOVRIN_TESTS names the test
# program (default build/ci/tests/core/tovrin_core_tests). Each chunk's whole output is kept
# in the folder printed at the end. TOVRIN_SYNC_MODEL_PAGE and TOVRIN_SYNC_MODEL_CYCLE_PERCENT, when
# set, change the page size and the share of drawn cycles that run (the model's defaults otherwise).
set -euo pipefail

first=${1:-1}
count=${2:-300}
jobs=${3:-4}
steps=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
program=${TOVRIN_TESTS:-$here/build/ci/tests/core/tovrin_core_tests}
out=$(mktemp -d "${TMPDIR:-/tmp}/sync-model.XXXXXX")
chunk=10

[[ -x "$program" ]] || { echo "no test program at $program (build the ci preset first)" >&2; exit 2; }

last=$((first + count - 1))
ranges=()
for ((s = first; s <= last; s += chunk)); do
  e=$((s + chunk - 1))
  ((e > last)) && e=$last
  ranges+=("$s-$e")
done

run_chunk() {
  local range=$1
  QT_QPA_PLATFORM=offscreen TOVRIN_SYNC_MODEL_SEEDS=$range TOVRIN_SYNC_MODEL_STEPS=$STEPS \
    "$PROGRAM" --gtest_filter=SyncModelSeeds.SeedsFromTheEnvironment >"$OUT/$range.log" 2>&1 || true
  # A chunk that ended early (a crash, a hang) names the seeds it never reported.
  local from=${range%-*} to=${range#*-}
  for ((s = from; s <= to; ++s)); do
    grep -aq "^model seed $s: " "$OUT/$range.log" || echo "model seed $s: no verdict (the run ended early; see $OUT/$range.log)"
  done
  grep -a -A40 "^model seed [0-9]*: broke" "$OUT/$range.log" | grep -av "^model seed [0-9]*: ok" || true
}
export -f run_chunk
export PROGRAM=$program OUT=$out STEPS=$steps

printf '%s\n' "${ranges[@]}" | xargs -P "$jobs" -I{} bash -c 'run_chunk {}'
ok=$(cat "$out"/*.log | grep -ac "^model seed [0-9]*: ok" || true)
bad=$(cat "$out"/*.log | grep -a "^model seed [0-9]*: broke" | sed 's/^model seed \([0-9]*\):.*/\1/' | sort -n | tr '\n' ' ' || true)
echo "seeds $first to $last: $ok kept every rule; broke a rule: ${bad:-none}"
echo "logs: $out"
