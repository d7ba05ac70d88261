#!/usr/bin/env bash
# Starts PROGRAM.exe under Wine, in the Wine prefix and display the caller has set, waits for the
# editor's window to appear, then ends Wine. Its status says whether it appeared. The wait, up to
# 10 minutes a start, only ends a hang: a first start on a busy machine once took over 2 minutes.
#
# Now and then Wine's start hangs for good before the program runs: its processes blocked on one
# another, using no processor time. A start whose Wine programs use no processor time for a whole
# minute while no window has appeared is taken for such a hang: what each process waits on is
# printed, Wine is ended (wineserver -k, then its processes killed outright, as a hung one may
# not answer) and the program started again, twice at most. A program
# that ended with no window failed to start: that is not tried again.
#   wine-window.sh PROGRAM.exe
set -u

# The processes of Wine (its loader, its server, the programs) in the caller's prefix, one per
# line: pid, then the processor time used, but for the server's ("server"): the server wakes up
# now and then for its own timers even while every program of it stands blocked.
wine_processes() {
    local environment process stat fields
    grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null |
        while read -r environment; do
            process=${environment%/environ}
            case $(readlink "$process/exe" 2>/dev/null) in
            */wineserver*)
                echo "${process#/proc/} server"
                continue
                ;;
            */wine*) ;;
            *) continue ;;
            esac
            stat=$(cat "$process/stat" 2>/dev/null) || continue
            # After the command's name, in parentheses: the state, then user and system time as
            # the 12th and 13th fields.
            read -r -a fields <<<"${stat##*) }"
            echo "${process#/proc/} $((fields[11] + fields[12]))"
        done
}

describe_processes() {
    local pid time task stat
    while read -r pid time; do
        echo "  $pid: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")(processor time $time)"
        for task in /proc/"$pid"/task/*; do
            stat=$(cat "$task/stat" 2>/dev/null) || continue
            stat=${stat##*) }
            echo "    thread ${task##*/}: state ${stat%% *}, waiting in $(cat "$task/wchan" 2>/dev/null)"
        done
    done < <(wine_processes)
}

end_wine() {
    local pid time
    timeout 30 wineserver -k 2>/dev/null
    while read -r pid time; do
        kill -KILL "$pid" 2>/dev/null
    done < <(wine_processes)
    timeout 60 wineserver -w 2>/dev/null
}

for start in 1 2 3; do
    (wine "$1" &)
    last=$(wine_processes)
    still_since=$SECONDS
    checked=$SECONDS
    hung=false
    for _ in $(seq 3000); do
        if xwininfo -root -tree 2>/dev/null | grep -q '"Kestrune Save State Editor"'; then
            sleep 1
            wineserver -k
            exit 0
        fi
        sleep 0.2
        [ $((SECONDS - checked)) -ge 5 ] || continue
        checked=$SECONDS
        now=$(wine_processes)
        if [ "$now" != "$last" ]; then
            last=$now
            still_since=$SECONDS
        elif [ $((SECONDS - still_since)) -ge 60 ]; then
            if ! describe_processes | grep -qF "${1##*/}"; then
                echo "wine-window: $1 ended, and no window of it appeared"
                end_wine
                exit 1
            fi
            echo "wine-window: in start $start of $1 no Wine program used processor time for a" \
                "minute, and no window appeared: Wine's start hung. Its processes:"
            describe_processes
            hung=true
            break
        fi
    done
    end_wine
    $hung || exit 1
done
exit 1
