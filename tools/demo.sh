#!/usr/bin/env bash
# ./dev demo: starts the sandbox service on free loopback ports, runs the
# program against it, and stops the sandbox when the program ends. Without a
# display the program runs under Xvfb for a few seconds and a screenshot is kept.
#   tools/demo.sh BUILD_DIR
# ASSISTANT_SANDBOX_ARGS adds sandbox flags, e.g. "--dataset large:5000".
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
sandbox="$BUILD/bin/assistant_sandbox"
program="$BUILD/bin/zentaly_assistant"
for exe in "$sandbox" "$program"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing; build first (./dev build)" >&2; exit 1; }
done

ready_file="$(mktemp)"
read -r -a extra <<<"${ASSISTANT_SANDBOX_ARGS:-}"
"$sandbox" --http-port 0 --ws-port 0 "${extra[@]}" >"$ready_file" 2>"$BUILD/demo-sandbox.log" &
sandbox_pid=$!
cleanup() {
  kill "$sandbox_pid" 2>/dev/null || true
  wait "$sandbox_pid" 2>/dev/null || true
  rm -f "$ready_file"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  [ -s "$ready_file" ] && break
  kill -0 "$sandbox_pid" 2>/dev/null || { echo "demo: the sandbox stopped:" >&2; cat "$BUILD/demo-sandbox.log" >&2; exit 1; }
  sleep 0.1
done
ready="$(head -n 1 "$ready_file")"
[ -n "$ready" ] || { echo "demo: the sandbox printed no ready line" >&2; exit 1; }

# One member of the sandbox's one-line JSON (flat; its demo values hold no quotes or commas).
field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$ready"; }

export ASSISTANT_API_BASE_URL ASSISTANT_REALTIME_HOST ASSISTANT_REALTIME_PORT ASSISTANT_REALTIME_TLS
export ASSISTANT_REALTIME_KEY ASSISTANT_CABINET_URL ASSISTANT_HELP_URL ASSISTANT_UPDATE_FEED_URL ASSISTANT_DATA_DIR
ASSISTANT_API_BASE_URL="$(field apiBaseUrl)"
ASSISTANT_REALTIME_HOST="$(field realtimeHost)"
ASSISTANT_REALTIME_PORT="$(field realtimePort)"
ASSISTANT_REALTIME_TLS=0
ASSISTANT_REALTIME_KEY="$(field appKey)"
ASSISTANT_CABINET_URL="$(field cabinetUrl)"
ASSISTANT_HELP_URL="$(field helpUrl)"
ASSISTANT_UPDATE_FEED_URL="$(field feedUrl)"
ASSISTANT_DATA_DIR="${ASSISTANT_DATA_DIR:-$BUILD/demo-data}"
mkdir -p "$ASSISTANT_DATA_DIR"

cat <<INFO
Sandbox service running (log: $BUILD/demo-sandbox.log)
  API:       $ASSISTANT_API_BASE_URL
  realtime:  ws://$ASSISTANT_REALTIME_HOST:$ASSISTANT_REALTIME_PORT
  admin API: $(field adminBaseUrl)
Sign in with
  e-mail:    $(field email)
  password:  $(field password)
INFO

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  status=0
  "$program" || status=$?
  exit "$status"
fi

# No display: run under Xvfb for a few seconds and keep a screenshot.
shot="$BUILD/demo-screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  "$1" & pid=$!
  sleep 6
  import -window root "$2" || echo "demo: no screenshot (ImageMagick import failed)" >&2
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' bash "$program" "$shot"
if [ -s "$shot" ]; then
  echo "No display here: ran under Xvfb; screenshot in $shot"
else
  echo "No display here: ran under Xvfb, but no screenshot was saved" >&2
  exit 1
fi
