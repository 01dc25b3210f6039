#!/usr/bin/env bash
# Sets up what is missing, then configures and builds into a build folder.
# Usage: scripts/build.sh BUILD_DIR [extra cmake arguments...]
# BUILD_TARGETS, when set, names the targets to build (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1; shift
prefix=$(bash "$root/scripts/bootstrap.sh" | tail -n 1)
jobs=$(nproc 2>/dev/null || echo 4)
mkdir -p "$build_dir"
log="$build_dir/configure.log"
cmake -S "$root" -B "$build_dir" -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$log" 2>&1 \
  || { cat "$log" >&2; echo "build: configuring failed" >&2; exit 1; }
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j"$jobs" "${targets[@]}"
