#!/usr/bin/env bash
# Starts PROGRAM in a Wayland session that has an X server beside it (XWayland), as a desktop
# starts it, with no platform named, and checks which of Qt's platforms it took: X11 with Qt
# before 6.8, Wayland from 6.8 on.
#   platform-choice.sh PROGRAM QT_VERSION
# Run inside `with-wayland --xwayland weston`, which sets DISPLAY and WAYLAND_DISPLAY.
set -euo pipefail
program=$1
qt=$2
unset QT_QPA_PLATFORM
# As GNOME and KDE Plasma set it; Qt takes Wayland in such a session unless told otherwise.
export XDG_SESSION_TYPE=wayland
if [ "$(printf '%s\n' "$qt" 6.8 | sort -V | head -n 1)" = 6.8 ]; then
    want=wayland other=xcb
else
    want=xcb other=wayland
fi
"$program" >/dev/null 2>&1 &
editor=$!
trap 'kill -9 "$editor" 2>/dev/null || true' EXIT
# Qt's platform plugin is loaded once the program has chosen: libqxcb or libqwayland-*.
plugin_loaded() { grep -q "/platforms/libq$1" "/proc/$editor/maps" 2>/dev/null; }
for _ in $(seq 600); do
    plugin_loaded "$want" && break
    plugin_loaded "$other" && break
    kill -0 "$editor" 2>/dev/null || {
        echo "the editor ended at start-up" >&2
        exit 1
    }
    sleep 0.1
done
if ! plugin_loaded "$want"; then
    echo "with Qt $qt the editor took $(plugin_loaded "$other" && echo "$other" || echo "no platform"), not $want" >&2
    exit 1
fi
# ...and its window shows there.
if [ "$want" = xcb ]; then
    timeout 60 xdotool search --sync --name '^Kestrune Save State Editor$' >/dev/null
fi
echo "with Qt $qt the editor runs on $want"
