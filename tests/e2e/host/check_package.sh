#!/usr/bin/env bash
# The Debian package unpacked into a throw-away root: its files are there, its
# dependencies were computed, and the program runs from there on the system's
# libraries alone (no LD_LIBRARY_PATH pointing into the build).
#   check_package.sh PACKAGE_DIR
set -euo pipefail
deb="$(ls -t "$1"/*.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { echo "no package in $1" >&2; exit 1; }
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in usr/bin/zentaly_assistant usr/lib/zentaly_assistant/libApp.so \
         usr/share/applications/zentaly_assistant.desktop \
         usr/share/icons/hicolor/128x128/apps/zentaly_assistant.png \
         usr/share/icons/hicolor/48x48/apps/zentaly_assistant.png \
         usr/share/icons/hicolor/16x16/apps/zentaly_assistant.png; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done
grep -q '^Keywords=.*;' "$root/usr/share/applications/zentaly_assistant.desktop" || fail "the menu entry has no keywords"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6network6 libc6 qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

version="$(env -u LD_LIBRARY_PATH "$root/usr/bin/zentaly_assistant" --version)"
[[ "$version" == "zentaly_assistant "* ]] || fail "--version printed: $version"
missing="$(env -u LD_LIBRARY_PATH ldd "$root/usr/lib/zentaly_assistant/libApp.so" | grep 'not found' || true)"
[ -z "$missing" ] || fail "the module needs libraries the system lacks: $missing"
echo "ok: $(basename "$deb"), $version"
