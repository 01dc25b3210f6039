#!/usr/bin/env bash
# The long forms of the stress tests and the performance figures. CI runs the
# short forms through scripts/test.sh; this runs, in order:
#   fuzz    libFuzzer on the physics cases, under AddressSanitizer and UBSan
#           (clang from Debian, in $out/fuzz), for FUZZ_SECONDS (600)
#   physics the seeded physics cases, FUZZ_CASES of them (2,000,000)
#   equality the fast paths of the step, the narrow phase and the picks against
#           their plain references, EQUALITY_CASES seeded cases each (1,000,000)
#   play    random play of the real game under AddressSanitizer and UBSan,
#           PLAY_FRAMES frames (100,000) from PLAY_SEED (20240607)
#   sweep   the allocation-failure sweep under AddressSanitizer and UBSan
#   bench   the frame benchmark and the side-by-side with Bullet (built statically
#           from the distribution's source by bootstrap.sh --bullet), medians of 10
#   fps     the real game's frame rate over ten seconds of play on a virtual display
# Usage: scripts/stress.sh [fuzz|physics|equality|play|sweep|bench|fps]...   (no argument: all)
# The builds go under BUILD_ROOT (build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 4)
out=${BUILD_ROOT:-build}
parts=("$@")
[ "${#parts[@]}" -gt 0 ] || parts=(fuzz physics equality play sweep bench fps)

bash scripts/bootstrap.sh --stress >/dev/null
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1

asan_build() {
  bash scripts/build.sh $out/asan -DCMAKE_BUILD_TYPE=Debug -DVORLANE_SANITIZE=ON -DVORLANE_BENCH=OFF >/dev/null
}
release_build() {
  bash scripts/build.sh $out/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

for part in "${parts[@]}"; do
  case "$part" in
    fuzz)
      echo "== libFuzzer: physics cases, ${FUZZ_SECONDS:-600} s =="
      CC=clang-16 CXX=clang++-16 bash scripts/build.sh $out/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVORLANE_FUZZ=ON -DVORLANE_SANITIZE=ON >/dev/null
      mkdir -p $out/fuzz/corpus
      # A failing input is written into the build folder; replay it with physics_fuzz FILE.
      $out/fuzz/fuzz/physics_fuzz -max_total_time="${FUZZ_SECONDS:-600}" -max_len=1024 -print_final_stats=1 \
        -artifact_prefix="$out/fuzz/" $out/fuzz/corpus
      ;;
    physics)
      echo "== seeded physics cases: ${FUZZ_CASES:-2000000} =="
      release_build
      VORLANE_FUZZ_CASES="${FUZZ_CASES:-2000000}" $out/test/tests/test_level --gtest_filter='PhysicsFuzz.*'
      ;;
    equality)
      echo "== fast paths against their plain references: ${EQUALITY_CASES:-1000000} cases each =="
      release_build
      VORLANE_EQUALITY_CASES="${EQUALITY_CASES:-1000000}" $out/test/tests/test_level \
        --gtest_filter='*EqualsPlain*:PhysicsStepEquality.*'
      ;;
    play)
      echo "== random play: ${PLAY_FRAMES:-100000} frames, seed ${PLAY_SEED:-20240607}, sanitizers on =="
      asan_build
      VORLANE_PLAY_FRAMES="${PLAY_FRAMES:-100000}" VORLANE_PLAY_SEED="${PLAY_SEED:-20240607}" \
        tests/with_xvfb.sh $out/asan/tests/test_display --gtest_filter='RandomPlay.*'
      ;;
    sweep)
      echo "== allocation-failure sweep, sanitizers on =="
      asan_build
      (cd $out/asan && ctest --output-on-failure -j"$jobs" -R 'AllocationSweep' --timeout 1800 -V \
        | grep -E 'sweep of|seen:|tests passed|Passed|Failed' )
      ;;
    bench)
      echo "== benchmarks (medians of 10) =="
      # Bullet for the side-by-side: built from the distribution's source, static at -O2.
      bullet_prefix=$(bash scripts/bootstrap.sh --bullet | tail -n 1)
      bash scripts/build.sh $out/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_BULLET_PREFIX="$bullet_prefix" >/dev/null
      for b in frame_bench bullet_bench physics_bench; do
        [ -x "$out/test/bench/$b" ] || { echo "$b was not built"; continue; }
        "$out/test/bench/$b" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
          | grep -E '_median|^-|^Benchmark'
      done
      ;;
    fps)
      echo "== frame rate of the real game over ten seconds =="
      release_build
      tests/with_xvfb.sh "$out/test/tools/fps_probe" 2>/dev/null | tail -n 1
      ;;
    *)
      echo "stress: unknown part '$part' (fuzz, physics, equality, play, sweep, bench, fps)" >&2
      exit 2
      ;;
  esac
done
