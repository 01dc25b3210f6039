#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the game from the repository root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display available: run the game on a virtual one with: xvfb-run -s '-screen 0 1920x1080x24' scripts/run.sh" >&2
  exit 1
fi
BUILD_TARGETS=vorlane bash "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cd "$root"
exec "$root/build/release/vorlane"
