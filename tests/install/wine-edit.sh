#!/usr/bin/env bash
# Edits a save state through the editor's window as a user would with the keyboard alone: starts
# PROGRAM.exe under Wine (in the Wine prefix and display the caller has set), opens FILE with
# Ctrl+O, types its path into the Open dialog, replaces the name in the name box with NAME, saves
# with Ctrl+S and waits up to 2 minutes for NAME to land in the file, then ends Wine. Its status
# says whether it did. Wine keeps the keyboard on its own windows, so the keys go to whichever of
# them is in front: the editor, then its Open dialog, then the editor again.
#   wine-edit.sh PROGRAM.exe FILE NAME
set -u
program=$1
file=$2
name=$3
windows_file="Z:${file//\//\\}"
trap 'wineserver -k 2>/dev/null' EXIT

# Waits up to 2 minutes for the window of this exact title, and prints its id.
window() {
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep . && return 0
        sleep 0.2
    done
    echo "no window \"$1\" appeared" >&2
    return 1
}

(wine "$program" &)
editor=$(window 'Kestrune Save State Editor') || exit 1
sleep 1
xdotool windowfocus --sync "$editor"
# The Open dialog's window has no title here: it is the one more visible window there is.
windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
until_windows() {
    for _ in $(seq 600); do
        [ "$(windows)" "$1" "$2" ] && sleep 1 && return 0
        sleep 0.2
    done
    echo "$3" >&2
    return 1
}
alone=$(windows)
xdotool key ctrl+o
until_windows -gt "$alone" "no Open dialog appeared" || exit 1
xdotool type --delay 20 "$windows_file"
xdotool key Return
until_windows -le "$alone" "the Open dialog did not close" || exit 1
# The focus is back in the name box, which holds the ten characters of the name read.
xdotool key End
for _ in $(seq 10); do xdotool key BackSpace; done
xdotool type --delay 20 "$name"
xdotool key ctrl+s
for _ in $(seq 600); do
    if [ "$(dd if="$file" bs=1 skip=10149 count=${#name} status=none)" = "$name" ]; then
        exit 0
    fi
    sleep 0.2
done
echo "the name did not reach the file" >&2
exit 1
