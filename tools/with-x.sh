#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb, 1920x1080), never the caller's
# display: the tests start window managers with --replace and grab keys.
#   -displayfd  the server picks a free display itself (no race between runs)
#   -noreset    the server keeps running when its last client leaves; a reset
#               between two tests refused the next test's first connections
set -euo pipefail
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
export XAUTHORITY="$dir/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
# One cookie for any display number (the number is known only once the server runs).
echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" | xauth -q nmerge -
mkfifo "$dir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
  3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r -t 30 number <"$dir/displayfd"; then
  echo "with-x: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
"$@"
