#!/usr/bin/env bash
# The portable zip: built twice from the same build it is the same to the byte; unpacked into a
# folder whose path has spaces and letters beyond Latin, it starts under Wine with no build
# folder on its path and writes nothing beside itself, nor into the home folder.
#   windows-portable.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
export LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; exit 1; }

zip=$("$source_dir/scripts/windows-portable" "$build" | tail -n 1)
[ -f "$zip" ] || fail "no portable zip was built"
echo "portable zip: $zip ($(du -h "$zip" | cut -f1))"
first=$(sha256sum <"$zip")
"$source_dir/scripts/windows-portable" "$build" >/dev/null
[ "$first" = "$(sha256sum <"$zip")" ] || fail "two zips of the same build differ"

place="$build/portable test/Késtrune Редактор 編集"
rm -rf "$build/portable test"
mkdir -p "$place"
(cd "$place" && unzip -q "$zip")
folder=$(echo "$place"/KestruneEditor-*)
[ -f "$folder/kestrune-editor.exe" ] || fail "no program in the zip"
for file in THIRD-PARTY.txt LICENSE.txt fonts/BebasNeue-Bold.otf platforms/qwindows.dll; do
    [ -f "$folder/$file" ] || fail "$file is not in the zip"
done

prefix=$build/portable-test-prefix
home=$build/portable-test-home
rm -rf "$prefix" "$home"
cp -a "$build/wine-prefix" "$prefix"
mkdir -p "$home"
export HOME=$home WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH # only what is in the folder
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix" "$home" "$build/portable test"' EXIT
wineserver -k 2>/dev/null || true
wineserver -w

before=$(cd "$folder" && find . | LC_ALL=C sort)
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source_dir/tests/install/wine-window.sh" \
    "$folder/kestrune-editor.exe" || fail "the portable editor's window did not appear"
echo "the portable editor's window appeared"
after=$(cd "$folder" && find . | LC_ALL=C sort)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") || true; fail "the editor wrote beside itself"; }
leftovers=$(cd "$home" && find . -mindepth 1 | head -n 5)
[ -z "$leftovers" ] || fail "Wine wrote into the home folder: $leftovers"
echo "PASS: the portable editor runs from a folder of its own and writes nothing there"
