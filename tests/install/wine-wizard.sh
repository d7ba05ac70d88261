#!/usr/bin/env bash
# Installs the editor through the setup program's wizard as a user would with the keyboard
# alone, in the Wine prefix and display the caller has set: Next on the welcome page, CHOICE on
# the page that asks for whom (me: the default; everyone: Alt+E), I Agree, Install; once
# FOLDER/uninstall.exe is in place, Finish with "Start the editor now" ticked, and waits up to
# 2 minutes for the editor's window; every page must show the setup program's whole title. Its
# status says whether all of that happened. CHOICE "given" starts the setup program with
# /AllUsers, as it starts itself again as an administrator: the wizard then begins at the
# licence.
#   wine-wizard.sh SETUP.exe me|everyone|given FOLDER
set -u
setup=$1
choice=$2
folder=$3
trap 'wineserver -k 2>/dev/null' EXIT

# Waits up to 2 minutes for CONDITION (a command) to hold; says what did not happen if it does not.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.2
    done
    echo "$what" >&2
    return 1
}
titled() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

if [ "$choice" = given ]; then
    (wine "$setup" /AllUsers &)
else
    (wine "$setup" &)
fi
wait_for "the setup program's window did not appear" titled 'Kestrune Save State Editor .* Setup ?' || exit 1
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name 'Setup ?$' | head -n 1)"
# Presses KEY on the page NAMED once the window shows its whole title (no space added at the end)
# and lets the next page come up.
press() {
    sleep 1
    wait_for "the title is not \"Kestrune Save State Editor <version> Setup\" on the $2 page" \
        titled 'Kestrune Save State Editor [0-9.]* Setup' || exit 1
    xdotool key "$1"
}
if [ "$choice" != given ]; then
    press Return welcome # Next
    [ "$choice" = everyone ] && press alt+e "for whom"
    press Return "for whom" # Next
fi
press Return licence # I Agree
press Return folder  # Install
wait_for "nothing was installed into $folder" test -f "$folder/uninstall.exe" || exit 1
sleep 1
press Return finish # Finish, with the editor to start
wait_for "the editor did not start from the last page" titled 'Kestrune Save State Editor' || exit 1
