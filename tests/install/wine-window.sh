#!/usr/bin/env bash
# Starts PROGRAM.exe under Wine, in the Wine prefix and display the caller has set, waits for the
# editor's window to appear, then ends Wine. Its status says whether it appeared. The wait, up to
# 10 minutes, only ends a hang: a first start on a busy machine once took over 2 minutes.
#   wine-window.sh PROGRAM.exe
(wine "$1" &)
for _ in $(seq 3000); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Kestrune Save State Editor"'; then
        sleep 1
        wineserver -k
        exit 0
    fi
    sleep 0.2
done
wineserver -k
exit 1
