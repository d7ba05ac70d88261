#!/usr/bin/env bash
# Installs the editor through the setup program's wizard as a user would with the keyboard
# alone, in the Wine prefix and display the caller has set: Next on the welcome page, CHOICE on
# the page that asks for whom (me: the default; everyone: Alt+E), I Agree, Install; once
# FOLDER/uninstall.exe is in place, Finish with "Start the editor now" ticked, and waits up to
# 30 s for the editor's window. Its status says whether all of that happened.
#   wine-wizard.sh SETUP.exe me|everyone FOLDER
set -u
setup=$1
choice=$2
folder=$3
trap 'wineserver -k 2>/dev/null' EXIT

# Waits up to 30 s for CONDITION (a command) to hold; says what did not happen if it does not.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 150); do
        "$@" && return 0
        sleep 0.2
    done
    echo "$what" >&2
    return 1
}
titled() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

(wine "$setup" &)
wait_for "the setup program's window did not appear" titled 'Kestrune Save State Editor .* Setup' || exit 1
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name 'Setup$' | head -n 1)"
# Each key moves to the next page; a second between them lets the page come up.
sleep 1
xdotool key Return # welcome: Next
sleep 1
[ "$choice" = everyone ] && xdotool key alt+e && sleep 1
xdotool key Return # for whom: Next
sleep 1
xdotool key Return # licence: I Agree
sleep 1
xdotool key Return # folder: Install
wait_for "nothing was installed into $folder" test -f "$folder/uninstall.exe" || exit 1
sleep 2
xdotool key Return # finish: Finish, with the editor to start
wait_for "the editor did not start from the last page" titled 'Kestrune Save State Editor' || exit 1
