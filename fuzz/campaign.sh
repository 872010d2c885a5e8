#!/usr/bin/env bash
# A fuzzing campaign over the engine's stored formats: every fuzz target (or
# the ones named) in turn, for a bounded time each, starting from its
# committed corpus.
#
#   fuzz/campaign.sh [-j WORKERS] [-o FINDINGS_DIR] SECONDS [TARGET...]
#
#   SECONDS       time per target, 10 to 86400
#   -j WORKERS    parallel fuzzing processes per target, 1 to 4 (default 2)
#   -o DIR        where finds go (default build/fuzz/findings)
#
# Per target, DIR/<target>/corpus collects the new inputs that reach new code
# (the committed corpus in fuzz/corpus/<target> is only read), and
# DIR/<target>/ collects crash-*, timeout-*, oom-* and leak-* inputs. A find
# replays with build/fuzz/fuzz/fuzz_<target> FILE; once its cause is fixed,
# copy it to fuzz/corpus/<target>/regress-<what it caught> so that the test
# command replays it from then on. The script ends with status 1 when any
# target left such inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

workers=2
findings=build/fuzz/findings
while getopts "j:o:" opt; do
  case "$opt" in
    j) workers=$OPTARG ;;
    o) findings=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 10 ] || [ "$1" -gt 86400 ]; then
  echo "usage: $0 [-j 1-4] [-o DIR] SECONDS(10-86400) [TARGET...]" >&2
  exit 2
fi
if ! [[ "$workers" =~ ^[1-4]$ ]]; then
  echo "$0: -j takes 1 to 4 workers" >&2
  exit 2
fi
seconds=$1
shift

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 -DQBX_FUZZ=ON -DQBX_BUILD_TESTS=OFF -DQBX_BUILD_BENCH=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build/fuzz -j"$workers"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
found=0
for t in "${targets[@]}"; do
  exe=build/fuzz/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "$0: no fuzz target $t" >&2
    exit 2
  fi
  out=$findings/$t
  mkdir -p "$out/corpus"
  echo "== $t: ${seconds}s, $workers worker(s), finds in $out"
  # Fork mode keeps going after a find, so one campaign collects them all.
  "$exe" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
         -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 -max_len=16384 \
         -artifact_prefix="$out/" "$out/corpus" "fuzz/corpus/$t" >"$out/log.txt" 2>&1 || true
  finds=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
          -o -name 'leak-*' -o -name 'slow-unit-*' \) | wc -l)
  grep -E '^#[0-9]+' "$out/log.txt" | tail -1 || true
  echo "   $finds find(s); log in $out/log.txt"
  [ "$finds" -eq 0 ] || found=1
done
exit $found
