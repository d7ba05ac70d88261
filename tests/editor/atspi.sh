#!/usr/bin/env bash
# Starts PROGRAM with the accessibility bus (at-spi2-core) on a session bus of its own, on the
# display the caller has set, and reads its accessibility tree from another process, as a
# screen reader does (atspi-view.py). The status is the reader's.
#   atspi.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
exec dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    # Qt joins the accessibility bus when a screen reader is on; here none is, so it is told to.
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$1" >/dev/null 2>&1 &
    editor=$!
    trap "kill $editor $launcher 2>/dev/null || true" EXIT
    /usr/bin/python3 "$2"
' atspi "$program" "$here/atspi-view.py"
