#!/usr/bin/env bash
# Starts PROGRAM with the accessibility bus (at-spi2-core) on a session bus of its own, on the
# display the caller has set, and reads its accessibility tree from another process, as a
# screen reader does (atspi-view.py). The status is the reader's.
#   atspi.sh [--reader-after] PROGRAM
# The program is started as a player starts it, with no accessibility switch of its own. Without
# --reader-after, a screen reader is on before it starts, as the desktop's switch for it says
# (the bus's ScreenReaderEnabled). With --reader-after (X11 only), none is until its window is
# up; then one starts and reads the program, as Orca started on its own does (from a terminal,
# a key of the desktop's, autostart), which tells the bus nothing of it: the program must have
# joined the bus without being told that a screen reader is on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reader_after=
if [ "$1" = --reader-after ]; then
    reader_after=yes
    shift
fi
program=$1
# The desktop's settings as a new account has them (GSettings in memory, not this account's
# dconf): accessibility off until a screen reader turns it on. The bus takes its state from them,
# and Orca, once run, leaves it on in the account's settings for good.
export GSETTINGS_BACKEND=memory
exec dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    # The desktop says a screen reader is on, once the bus answers.
    reader_switched_on() {
        for _ in $(seq 100); do
            gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
                --method org.freedesktop.DBus.Properties.Set org.a11y.Status \
                ScreenReaderEnabled "<true>" >/dev/null 2>&1 && return
            sleep 0.1
        done
        echo "the accessibility bus never answered" >&2
        exit 1
    }
    [ -n "$3" ] || reader_switched_on
    "$1" >/dev/null 2>&1 &
    editor=$!
    trap "kill $editor $launcher 2>/dev/null || true" EXIT
    [ -z "$3" ] || xdotool search --sync --onlyvisible --pid "$editor" >/dev/null
    /usr/bin/python3 "$2"
' atspi "$program" "$here/atspi-view.py" "$reader_after"
