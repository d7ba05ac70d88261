#!/usr/bin/env bash
# The source archive of the Qt the editor for Windows ships (make windows-source): the same to
# the byte when written twice; unpacked, its build script takes the source package from beside
# it, checks it and unpacks and patches it with no network; and where the package is missing or
# a file of it differs, the script says so and stops, after trying Debian's archive and
# snapshot.debian.org (unreachable here).
#   windows-source.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
export LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

archive=$("$source_dir/scripts/windows-source" "$build" 2>/dev/null | tail -n 1)
[ -f "$archive" ] || fail "no source archive was written"
first=$(sha256sum <"$archive")
"$source_dir/scripts/windows-source" "$build" >/dev/null 2>&1
[ "$first" = "$(sha256sum <"$archive")" ] || fail "two source archives of the same commit differ"
"$source_dir/scripts/third-party-notices" "$work/notices.txt" "$build/qt6-mingw"
grep -qF "$(basename "$archive")" "$work/notices.txt" ||
    fail "THIRD-PARTY.txt does not name $(basename "$archive")"

tar -xf "$archive" -C "$work"
folder=$(echo "$work"/KestruneEditor-*-qt-source)
for file in build-qt-windows-6.8.sh README.txt mingw64-toolchain.cmake \
    windows-wintab-workaround-6.8.diff mingw-entrypoint-no-stack-protector.diff \
    mingw-uiautomation-headers.diff debian-source/qt6-base_6.8.2+dfsg-9+deb13u2.dsc; do
    [ -f "$folder/$file" ] || fail "$file is not in the archive"
done

# Without a network: the script must not need one when the package is beside it.
offline=(unshare --net)
"${offline[@]}" true 2>/dev/null || { echo "SKIP: no network namespace here (unshare --net)"; exit 0; }

"${offline[@]}" bash "$folder/build-qt-windows-6.8.sh" "$work/build" source >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "the source did not unpack and patch from the archive alone"; }
grep -q "QT_WINDOWS_HAVE_WINTAB" "$work/build/src/src/plugins/platforms/windows/CMakeLists.txt" ||
    fail "the WinTab change was not applied"
[ -s "$work/build/src/debian/patches/series" ] || fail "the source is not Debian's"
echo "the archive's script unpacked and patched its source with no network"

# A file of the package that differs from the .dsc's list, then no package at all: refused,
# with a message that says what is missing and where the script looked.
orig=$folder/debian-source/qt6-base_6.8.2+dfsg.orig.tar.xz
printf 'X' | dd of="$orig" bs=1 seek=1000 conv=notrunc status=none
for case in "a file that differs" "no package"; do
    rm -rf "$work/build"
    if "${offline[@]}" bash "$folder/build-qt-windows-6.8.sh" "$work/build" check >"$work/log" 2>&1; then
        fail "$case: the script went on"
    fi
    grep -q "cannot get qt6-base 6.8.2+dfsg-9+deb13u2" "$work/log" &&
        grep -q "snapshot.debian.org" "$work/log" ||
        { cat "$work/log"; fail "$case: the message does not say what is missing"; }
    echo "$case: refused, saying so"
    rm -rf "$folder/debian-source"
done
