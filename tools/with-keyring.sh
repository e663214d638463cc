#!/usr/bin/env bash
# Runs a command in a private D-Bus session with an unlocked, throw-away gnome-keyring,
# so the secure credential store is real but nothing touches the user's own keyring.
set -euo pipefail
if [ -z "${ASSISTANT_IN_KEYRING:-}" ]; then
  export ASSISTANT_IN_KEYRING=1
  exec dbus-run-session -- "$0" "$@"
fi
export XDG_DATA_HOME; XDG_DATA_HOME="$(mktemp -d)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"; chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
fi
printf 'test\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
# Wait until the daemon owns the secrets name on the bus.
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$keyring" 2>/dev/null || true
wait "$keyring" 2>/dev/null || true
rm -rf "$XDG_DATA_HOME"
exit $status
