#!/usr/bin/env bash
# Runs the kitchen program from build/run/ (its network "cache" folder lands
# there; the databases are in the application-local data folder). Without a
# display it runs on a virtual one (Xvfb, 1280x776, 24 bits, 96 dpi).
# Arguments are passed to the program (make run ARGS="--use-fullscreen").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/${BUILD_DIR:-build}"
. "$root/scripts/xvfb.sh"

mkdir -p "$build/run"
cd "$build/run"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  trap stop_xvfb EXIT
  start_xvfb
  echo "No display: the program runs on the virtual display $DISPLAY"
fi
"$build/src/nv4App/appnv4App" "$@"
