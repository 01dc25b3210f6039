#!/usr/bin/env bash
# Sets up what is missing, builds and runs every test: a normal build, then one
# with AddressSanitizer and UndefinedBehaviorSanitizer. Display tests start
# their own virtual displays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 4)
# Each window test renders 1920 x 1080 in software on threads of its own: run fewer at once.
display_jobs=$(( jobs / 3 > 2 ? jobs / 3 : 2 ))
werror=OFF
[ -n "${CI:-}" ] && werror=ON

# The builds show their progress: on a first run they take minutes, which should not look like a hang.
echo "== sanitizer build (address, undefined) =="
bash "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DVORLANE_SANITIZE=ON \
  -DVORLANE_WERROR=$werror -DVORLANE_BENCH=OFF
# Pure tests run with leak detection; tests with a window run without it, since the
# GL driver's own allocations are not the game's (the game's own leak check still runs).
(cd "$root/build/asan" && UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" --timeout 600 -LE display)
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$display_jobs" --timeout 600 -L display)

echo "== release build =="
bash "$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_WERROR=$werror
cd "$root/build/test"
ctest --output-on-failure -j"$jobs" --timeout 600 -LE display
ctest --output-on-failure -j"$display_jobs" --timeout 600 -L display
