#!/usr/bin/env bash
# Starts PROGRAM with the accessibility bus (at-spi2-core) on a session bus of its own, on the
# display the caller has set, and reads its accessibility tree from another process, as a
# screen reader does (atspi-view.py). The status is the reader's.
#   atspi.sh [--reader-after] PROGRAM
# The program is started as a player starts it, with no accessibility switch of its own. Without
# --reader-after, a screen reader is on before it starts. With --reader-after (X11 only), none is
# until its window is up; then one turns on, as Orca does when a player turns it on with the
# editor open: it tells the bus that a screen reader is on, and reads the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reader_after=
if [ "$1" = --reader-after ]; then
    reader_after=yes
    shift
fi
program=$1
exec dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    reader_on() {
        for _ in $(seq 100); do
            gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
                --method org.freedesktop.DBus.Properties.Set org.a11y.Status \
                ScreenReaderEnabled "<$1>" >/dev/null 2>&1 && return
            sleep 0.1
        done
        echo "the accessibility bus never answered" >&2
        exit 1
    }
    [ -n "$3" ] || reader_on true
    "$1" >/dev/null 2>&1 &
    editor=$!
    trap "kill $editor $launcher 2>/dev/null || true" EXIT
    if [ -n "$3" ]; then
        xdotool search --sync --onlyvisible --pid "$editor" >/dev/null
        reader_on true
    fi
    /usr/bin/python3 "$2"
' atspi "$program" "$here/atspi-view.py" "$reader_after"
