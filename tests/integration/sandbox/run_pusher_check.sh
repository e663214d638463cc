#!/usr/bin/env bash
# Runs the reference-client protocol check against a fresh sandbox.
#   run_pusher_check.sh SANDBOX_BINARY CHECK_DIR
set -euo pipefail
sandbox="$1"
check="$2"
if ! command -v node >/dev/null; then
  echo "FAIL: node is not installed; run ./dev deps" >&2
  exit 1
fi
if [ ! -d "$check/node_modules/pusher-js" ]; then
  echo "FAIL: $check/node_modules is missing; run ./dev deps (it runs npm ci there)" >&2
  exit 1
fi
out="$(mktemp)"
"$sandbox" >"$out" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 100); do
  [ -s "$out" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the sandbox stopped before it was ready" >&2; exit 1; }
  sleep 0.1
done
ready="$(head -n 1 "$out")"
[ -n "$ready" ] || { echo "FAIL: the sandbox printed no ready line" >&2; exit 1; }
node "$check/check.js" "$ready"
