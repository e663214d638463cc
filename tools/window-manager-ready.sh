#!/usr/bin/env bash
# Exits 0 once openbox manages the display: its check window (not one left on
# the root by an earlier one that has ended) names it, and it has finished
# starting (the client list and work area come last, once it manages the
# windows already there). A window mapped before then can stay unmapped.
set -u
root=$(xprop -root _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST _NET_WORKAREA 2>/dev/null) || exit 1
case "$root" in *"not found"* | *"no such atom"*) exit 1 ;; esac
check=$(sed -n 's/^_NET_SUPPORTING_WM_CHECK.*window id # \(0x[0-9a-fA-F]*\).*/\1/p' <<<"$root")
[ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q Openbox
