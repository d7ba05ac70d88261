#!/usr/bin/env bash
# Builds the Windows installer and installs it under Wine in a prefix of its own, for the user (the
# default) and for all users, silently from the command line and through the wizard with the
# keyboard; each time starts the installed editor and checks that its window appears (with only
# what was installed: no build folders on its path), then uninstalls it and checks that nothing
# is left behind.
#   windows-installer.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
fail() { echo "FAIL: $*"; exit 1; }

setup=$("$source_dir/scripts/windows-installer" "$build" | tail -n 1)
[ -f "$setup" ] || fail "no installer was built"
echo "installer: $setup ($(du -h "$setup" | cut -f1))"

prefix=$build/installer-test-prefix
rm -rf "$prefix"
cp -a "$build/wine-prefix" "$prefix"
# Wine's menu builder would write menu entries and icons into the home folder; it is off, and a
# home folder of the test's own shows that nothing else lands there either.
home=$build/installer-test-home
rm -rf "$home"
mkdir -p "$home"
export HOME=$home
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix" "$home"' EXIT

# What the prefix holds beside Windows' own churn (temporary files, Wine's own folders).
files() {
    (cd "$prefix/drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune \
        -o -path './users/*/AppData' -prune -o -print | sort)
}
before=$(files)

users=$(cd "$prefix/drive_c/users" && ls -d */ | grep -v Public | head -n 1)
users=$prefix/drive_c/users/${users%/}

# Installs for MODE (user: by default, into the user's own programs folder, no administrator
# asked for; all: with /AllUsers or the wizard's "For everyone", into Program Files), silently or
# through the wizard (WAY; "restarted": the wizard as it starts itself again as an administrator,
# with /AllUsers), checks what landed where, starts the installed editor, uninstalls it and checks
# that nothing is left.
install_and_uninstall() {
    local mode=$1 way=$2 key app shortcut options choice
    if [ "$mode" = user ]; then
        key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneEditor'
        app="$users/AppData/Local/Programs/Kestrune Save State Editor"
        shortcut="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrune Save State Editor.lnk"
        options=()
        choice=me
    else
        key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneEditor'
        app="$prefix/drive_c/Program Files/Kestrune Save State Editor"
        shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrune Save State Editor.lnk"
        options=(/AllUsers)
        choice=everyone
    fi
    [ "$way" = restarted ] && choice=given
    mode="$mode, $way"
    if [ "$way" = silent ]; then
        wine "$setup" /S "${options[@]}"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source_dir/tests/install/wine-wizard.sh" \
            "$setup" "$choice" "$app" || fail "$mode: the wizard did not install and start the editor"
        echo "$mode: installed through the wizard, and the editor started from its last page"
    fi
    wineserver -w
    for file in kestrune-editor.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
        platforms/qwindows.dll LICENSE.txt README.md docs/editor.png uninstall.exe \
        fonts/BebasNeue-Bold.otf \
        fonts/BebasNeue-LICENSE.txt fonts/Terminus-LICENSE.txt fonts/OpenSans-CondBold.ttf \
        fonts/OpenSans-LICENSE.txt THIRD-PARTY.txt \
        styles/qmodernwindowsstyle.dll qt-source/build-qt-windows-6.8.sh \
        qt-source/mingw64-toolchain.cmake qt-source/windows-wintab-workaround-6.8.diff; do
        [ -f "$app/$file" ] || fail "$mode: $file was not installed"
    done
    ls "$app"/fonts/TerminusTTF-*.ttf >/dev/null || fail "the ticker's font was not installed"
    for licence in "GNU LESSER GENERAL PUBLIC LICENSE" "GCC RUNTIME LIBRARY EXCEPTION" \
        "Permission is hereby granted" "6.8.2+dfsg-9+deb13u2" "qt-source.tar"; do
        grep -q "$licence" "$app/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt lacks '$licence'"
    done
    grep -q "SIL OPEN FONT LICENSE\|OFL" "$app/fonts/BebasNeue-LICENSE.txt" || fail "no font licence"
    grep -q "Google Corporation" "$app/fonts/OpenSans-LICENSE.txt" &&
        grep -q "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION" \
            "$app/fonts/OpenSans-LICENSE.txt" || fail "Open Sans is shipped without its Apache licence"
    # Each library whose mark (any case) is found inside a shipped program or DLL is named in
    # THIRD-PARTY.txt.
    while IFS='|' read -r mark name; do
        if grep -raqi --include='*.dll' --include='*.exe' -e "$mark" "$app"; then
            grep -qF "$name" "$app/THIRD-PARTY.txt" || fail "$mode: $name is shipped but not named"
        fi
    done <<'MARKS'
Jean-loup Gailly and Mark Adler|Data Compression Library (zlib)
PCRE2|PCRE2
libpng version|LibPNG
FreeType|Freetype 2
HarfBuzz|HarfBuzz
Independent JPEG Group|LibJPEG
GCC: (GNU)|GCC runtime libraries
winpthread|winpthreads
MARKS
    # The script that builds Qt runs as shipped: Unix line endings, valid shell, and every file
    # it reads beside itself is there (but the source package, which is in the source archive
    # and which the script fetches where it is missing).
    script=$app/qt-source/build-qt-windows-6.8.sh
    ! grep -q $'\r' "$script" || fail "$mode: the Qt build script has CRLF line endings"
    bash -n "$script" || fail "$mode: the Qt build script is not valid shell"
    for used in $(grep -o '\$here/[A-Za-z0-9._-]*' "$script" | grep -v '/debian-source$' | sort -u); do
        [ -f "$app/qt-source/${used#\$here/}" ] || fail "$mode: the Qt build script needs ${used#\$here/}"
    done
    [ -f "$shortcut" ] || fail "$mode: no Start-menu shortcut"
    wine reg query "$key" /v DisplayName 2>/dev/null | grep -q 'Kestrune Save State Editor' ||
        fail "$mode: no entry in Add/Remove Programs"
    wine reg query "$key" /v EstimatedSize >/dev/null 2>&1 || fail "Add/Remove Programs has no size"
    # The editor has no web page: Add/Remove Programs offers no link that leads nowhere.
    for value in URLInfoAbout HelpLink URLUpdateInfo; do
        ! wine reg query "$key" /v "$value" >/dev/null 2>&1 || fail "Add/Remove Programs has a $value"
    done
    # The program declares what it is to Windows: long paths, no elevation, per-monitor DPI.
    for declared in 'longPathAware' 'level="asInvoker"' 'PerMonitorV2' 'supportedOS'; do
        grep -aq "$declared" "$app/kestrune-editor.exe" ||
            fail "the manifest does not declare $declared"
    done
    # Windows 10 and 11 only: no supportedOS entry for Windows 8.1 (or 8, 7, Vista).
    for older in 1f676c76-80e1-4239-95bb-83d0f6d0da78 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
        35138b9a-5d96-4fbd-8e2d-a2440225f93a e2011457-1546-43c5-a5fe-008deee3d3f0; do
        ! grep -aq "$older" "$app/kestrune-editor.exe" || fail "the manifest claims an older Windows"
    done

    # Wine's desktop process, started by the steps above without a display, must go first: the
    # editor would open its window there.
    wineserver -k 2>/dev/null || true
    wineserver -w
    xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source_dir/tests/install/wine-window.sh" \
        "$app/kestrune-editor.exe" || fail "$mode: the installed editor's window did not appear"
    echo "$mode: the installed editor's window appeared"

    wine "$app/uninstall.exe" /S
    wineserver -w
    sleep 1
    wineserver -w
    [ ! -e "$app" ] || fail "$mode: the uninstaller left $(cd "$app" && find . -type f | head -n 5)"
    [ ! -e "$shortcut" ] || fail "$mode: the uninstaller left the shortcut"
    if wine reg query "$key" >/dev/null 2>&1; then
        fail "$mode: the Add/Remove Programs entry is still there"
    fi
    local after
    after=$(files)
    if [ "$before" != "$after" ]; then
        diff <(echo "$before") <(echo "$after") || true
        fail "$mode: files were left behind"
    fi
}

# On a Windows older than 10 (version 1809) the setup program installs nothing: the editor could
# not start there.
for version in win81 win7; do
    wine winecfg /v "$version" >/dev/null 2>&1
    wineserver -w
    status=0
    wine "$setup" /S || status=$?
    wineserver -w
    [ "$status" -ne 0 ] || fail "the setup program reported success under $version"
    [ "$(files)" = "$before" ] || fail "the setup program left files under $version"
    ! wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneEditor' \
        >/dev/null 2>&1 || fail "the setup program registered the editor under $version"
    echo "$version: refused, nothing installed"
done
wine winecfg /v win10 >/dev/null 2>&1
wineserver -w

for way in silent wizard; do
    install_and_uninstall user "$way"
    install_and_uninstall all "$way"
done
install_and_uninstall all restarted
leftovers=$(cd "$home" && find . -mindepth 1 | head -n 5)
[ -z "$leftovers" ] || fail "Wine wrote into the home folder: $leftovers"
echo "PASS: installed, started and uninstalled without a trace"
