#!/usr/bin/env bash
# Builds the .deb from the build folder, unpacks it into a scratch root and checks that the
# program, its desktop entry, icons and AppStream description are where the desktop looks for
# them, and valid.   package.sh BUILD_DIR
set -euo pipefail
build=$1
id=org.example.KestruneEditor
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
deb=$(ls "$scratch"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
    grep -q "$library" <<<"$depends" || fail "Depends does not name $library"
done

root=$scratch/root
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/kestrune-editor" ] || fail "no /usr/bin/kestrune-editor"
desktop=$root/usr/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Name=Kestrune Save State Editor' "$desktop" || fail "desktop entry has another name"
grep -qx 'Categories=Utility;Game;' "$desktop" || fail "desktop entry has other categories"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" || fail "metainfo does not validate"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 32 48 64 128; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    file "$png" | grep -q "PNG image data, $size x $size" || fail "no $size pixel icon"
done
echo "PASS: package installs the program, desktop entry, icons and metainfo"
