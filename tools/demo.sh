#!/usr/bin/env bash
# ./dev demo: starts the sandbox service on free loopback ports, runs the
# program against it, and stops the sandbox when the program ends. Without a
# display the program runs under Xvfb, signs in with the demo account from the
# keyboard, and screenshots of the login form and the main view are kept.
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

# No display: run under Xvfb with a window manager, sign in with the demo
# account from the keyboard as an operator would, and keep screenshots of the
# login form, the lists, a search and a response.
shots="$BUILD/demo-screenshots"
rm -rf "$shots" "$BUILD/demo-screenshot.png"
mkdir -p "$shots"
export DEMO_EMAIL DEMO_PASSWORD DEMO_ADMIN
DEMO_EMAIL="$(field email)"
DEMO_PASSWORD="$(field password)"
DEMO_ADMIN="$(field adminBaseUrl)"
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$tools/with-x.sh" bash -c '
  set -u
  program="$1"; shots="$2"; tools="$3"
  openbox >/dev/null 2>&1 & wm=$!
  for _ in $(seq 100); do
    "$tools/window-manager-ready.sh" && break
    sleep 0.1
  done
  xdotool mousemove 0 0  # the pointer off the window: a hovered row would take the focus
  "$program" & pid=$!
  trap "kill $pid $wm 2>/dev/null; wait $pid $wm 2>/dev/null" EXIT
  shot() { import -window root "$shots/$1.png" || echo "demo: no screenshot $1 (ImageMagick import failed)" >&2; }
  # The window first, then a moment for the sign-in machine to show the form.
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name . >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2
  shot 1-login
  xdotool type --delay 30 "$DEMO_EMAIL"; xdotool key Tab
  xdotool type --delay 30 "$DEMO_PASSWORD"; xdotool key Tab Tab Tab space
  # Signed in and loaded once the program holds its realtime subscription.
  for _ in $(seq 150); do
    curl -s "${DEMO_ADMIN}websockets" | grep -q "\"channels\":\[\"" && break
    kill -0 "$pid" 2>/dev/null || { echo "demo: the program stopped" >&2; exit 1; }
    sleep 0.2
  done
  sleep 1
  shot 2-lists
  xdotool type --delay 60 "delivery"
  sleep 1
  shot 3-search
  xdotool key Down
  sleep 0.5
  shot 4-response' bash "$program" "$shots" "$tools"
count=$(find "$shots" -name "*.png" -size +1k | wc -l)
if [ "$count" -eq 4 ]; then
  echo "No display here: ran under Xvfb, signed in as $DEMO_EMAIL; screenshots in $shots"
else
  echo "No display here: ran under Xvfb, but only $count of 4 screenshots were saved (in $shots)" >&2
  exit 1
fi
