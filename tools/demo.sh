#!/usr/bin/env bash
# Runs the program against whatever services the environment names (until the
# local sandbox service exists, against the built-in defaults).
set -euo pipefail
BUILD="$1"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASSISTANT_DATA_DIR="${ASSISTANT_DATA_DIR:-$BUILD/demo-data}"
mkdir -p "$ASSISTANT_DATA_DIR"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$BUILD/bin/zentaly_assistant"
fi
# No display: run under Xvfb for a few seconds and keep a screenshot.
shot="$BUILD/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  "$1" & pid=$!
  sleep 4
  import -window root "$2" 2>/dev/null || xwd -root -silent | convert xwd:- "$2" 2>/dev/null || true
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' bash "$BUILD/bin/zentaly_assistant" "$shot"
echo "No display here: ran under Xvfb; screenshot in $shot (if ImageMagick is installed)."
