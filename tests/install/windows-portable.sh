#!/usr/bin/env bash
# The portable zip: built twice from the same build it is the same to the byte; unpacked into a
# folder whose path has spaces and letters beyond Latin, it starts under Wine with no build
# folder on its path, opens and saves a save state through its window with the keyboard, and
# writes nothing beside itself, nor into the home folder.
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
for file in THIRD-PARTY.txt LICENSE.txt fonts/BebasNeue-Bold.otf fonts/OpenSans-CondBold.ttf \
    platforms/qwindows.dll; do
    [ -f "$folder/$file" ] || fail "$file is not in the zip"
done

prefix=$build/portable-test-prefix
home=$build/portable-test-home
original=$build/portable-test-original.st0
rm -rf "$prefix" "$home"
cp -a "$build/wine-prefix" "$prefix"
mkdir -p "$home"
export HOME=$home WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH # only what is in the folder
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix" "$home" "$build/portable test" "$original"' EXIT
wineserver -k 2>/dev/null || true
wineserver -w

# A save state of 10 300 bytes: a pattern where the editor neither reads nor writes, zeros in
# its fields and the name HERO.
save="$build/portable test/saves/hero.st0"
mkdir -p "$(dirname "$save")"
for _ in $(seq 1472); do printf '\xa0\xa1\xa2\xa3\xa4\xa5\xa6'; done | head -c 10300 >"$save"
head -c 126 /dev/zero | dd of="$save" bs=1 seek=10033 conv=notrunc status=none
printf 'HERO      ' | dd of="$save" bs=1 seek=10149 conv=notrunc status=none
cp "$save" "$original"

before=$(cd "$folder" && find . | LC_ALL=C sort)
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source_dir/tests/install/wine-edit.sh" \
    "$folder/kestrune-editor.exe" "$save" PORTABLE || fail "the portable editor did not edit the file"
after=$(cd "$folder" && find . | LC_ALL=C sort)
[ "$(stat -c %s "$save")" = 10300 ] || fail "the save state's length changed"
[ "$(dd if="$save" bs=1 skip=10149 count=10 status=none)" = "PORTABLE  " ] ||
    fail "the name in the file is not PORTABLE"
cmp -n 10033 "$save" "$original" || fail "a byte before the editor's fields changed"
cmp -i 10159 "$save" "$original" || fail "a byte after the editor's fields changed"
echo "the portable editor opened the save state and saved the name PORTABLE into it"
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") || true; fail "the editor wrote beside itself"; }
leftovers=$(cd "$home" && find . -mindepth 1 | head -n 5)
[ -z "$leftovers" ] || fail "Wine wrote into the home folder: $leftovers"
echo "PASS: the portable editor runs from a folder of its own and writes nothing there"
