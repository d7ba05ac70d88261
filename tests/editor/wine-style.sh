#!/usr/bin/env bash
# The style the editor ends with when a Windows user starts it, seen in its window: with no
# choice of style it draws itself in its own style, and a style the user names (-style on the
# command line, or QT_STYLE_OVERRIDE) stands. Starts PROGRAM.exe under Wine four times (in the
# Wine prefix and on the display the caller has set) and compares pictures of the check boxes
# and the level box, which look different in each style; the name box (its caret blinks) and
# the ticker (it scrolls) stay out of the pictures.
#   wine-style.sh PROGRAM.exe WORK_FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "$1")
work=$2
mkdir -p "$work"
windows_program="Z:${program//\//\\}"
# scripts/wine-gui names the Wine prefix its display belongs to.
export WINEPREFIX=${KESTRUNE_WINE_PREFIX:?run this through scripts/wine-gui}
stop() { wineserver -k 2>/dev/null || true; }
trap stop EXIT

# The visible editor windows on the display, one per line.
editor_windows() {
    xdotool search --onlyvisible --name '^Kestrune Save State Editor$' 2>/dev/null || true
}

# Waits until no editor window is left on the display. A window of the start before outlives
# the end of Wine for as long as the X server takes to learn that its program is gone (seconds
# on a busy machine), and comes back with the same window number; taken for the next start's
# window, it would be pictured in the wrong style, and Wine would be ended while that start was
# still under way, which Wine does not survive: its server then comes up after the end and the
# start runs on, or the start hangs.
wait_until_no_editor_window() {
    local _
    for _ in $(seq 3000); do
        [ -z "$(editor_windows)" ] && return 0
        sleep 0.2
    done
    echo "the editor's window of the start before never went away" >&2
    return 1
}

# Starts the editor with SETTINGS (cmd's "set NAME=VALUE&& ", since variables named QT_* do not
# reach a Windows program from here) and ARGUMENTS, and saves a picture of the right half of its
# window, without the ticker, in NAME.png once two pictures in a row are the same. The waits,
# up to 10 minutes each, only end a hang: a start on a busy machine has taken over 2 minutes.
picture() {
    local name=$1 settings=$2
    shift 2
    rm -f "$work/$name.png" "$work/$name-whole.png" "$work/$name.xwd"
    wait_until_no_editor_window || return 1
    "$root/scripts/wine-run" cmd /c "$settings$windows_program $*" >"$work/$name.log" 2>&1 &
    local started=$! window=""
    for _ in $(seq 3000); do
        window=$(editor_windows | head -n 1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        echo "$name: the editor's window did not appear; what Wine printed:" >&2
        cat "$work/$name.log" >&2
        return 1
    fi
    local previous="" current="" width height
    for _ in $(seq 120); do
        sleep 0.5
        # xwd reads the window without grabbing the display (ImageMagick's import grabs it, and
        # once hung holding it); a capture that hangs all the same is given up and tried again.
        timeout 30 xwd -silent -id "$window" -out "$work/$name.xwd" 2>/dev/null || continue
        convert "xwd:$work/$name.xwd" "$work/$name-whole.png" 2>/dev/null || continue
        read -r width height < <(identify -format '%w %h\n' "$work/$name-whole.png")
        convert "$work/$name-whole.png" -crop "$((width / 2))x$((height * 7 / 10))+$((width / 2))+$((height / 10))" \
            +repage "$work/$name.png"
        current=$(md5sum <"$work/$name.png")
        [ "$current" = "$previous" ] && break
        previous=$current
    done
    # The editor's window stands, so its program is one of the Wine server's: ending the server
    # ends it, and nothing of this start runs on into the next.
    stop
    wineserver -w 2>/dev/null || true
    wait "$started" 2>/dev/null || true
    if [ -z "$current" ] || [ "$current" != "$previous" ]; then
        echo "$name: the window never stood still" >&2
        return 1
    fi
}

# The number of pixels in which two pictures differ (of different sizes: all of them).
difference() {
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 >/dev/null | cut -d' ' -f1 || true
}

status=0
expect() {
    local relation=$1 first=$2 second=$3 what=$4 pixels
    pixels=$(difference "$first" "$second")
    if { [ "$relation" = same ] && [ "$pixels" != 0 ]; } ||
        { [ "$relation" = different ] && [ "$pixels" = 0 ]; }; then
        echo "FAIL: $what ($first and $second differ in ${pixels:-all} pixels)" >&2
        status=1
    else
        echo "PASS: $what"
    fi
}

picture own ""
picture vista "" -style windowsvista
picture fusion-option "" -style fusion
picture fusion-variable "set QT_STYLE_OVERRIDE=fusion&& "

expect different own fusion-option "with -style fusion the window is drawn in Fusion, not in the editor's own style"
expect same own vista "started plainly, the editor is drawn in the windowsvista style"
expect same fusion-option fusion-variable "-style fusion and QT_STYLE_OVERRIDE=fusion give the same window"
exit "$status"
