#!/usr/bin/env bash
# Checks the .deb that package-build.sh built with lintian, unpacks it into a scratch root and
# checks that the program, its manual page, desktop entry, icons and AppStream description are
# where the desktop looks for them and valid, and that the running window names its entry.
#   package.sh PACKAGE_BUILD_DIR
set -euo pipefail
build=$1
id=org.example.KestruneEditor
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

deb=$(ls "$build"/kestrune-editor_*.deb) || fail "no package in $build"
ls "$build"/kestrune-editor-dbgsym_*.ddeb >/dev/null || fail "no package of debug symbols"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in qt6-qpa-plugins libqt6widgets6 libqt6gui6 libqt6core6 libc6 fonts-terminus \
    fonts-bebas-neue fonts-open-sans fonts-liberation2; do
    grep -q "$package" <<<"$depends" || fail "Depends does not name $package"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || fail "the package does not recommend qt6-wayland"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the section is not utils"

# lintian, with its informational, experimental and pedantic tags too, says nothing of either
# package but the one thing it cannot know of a debug package alone: that its documentation link
# points into the program's package, on which it depends.
for package in "$deb" "$(ls "$build"/kestrune-editor-dbgsym_*.ddeb)"; do
    lintian -I -E --pedantic "$package" 2>/dev/null |
        grep -v '^I: kestrune-editor-dbgsym: cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package$' \
            >"$scratch/lintian.log" || true
    if [ -s "$scratch/lintian.log" ]; then
        cat "$scratch/lintian.log"
        fail "lintian has something to say of $(basename "$package")"
    fi
done

root=$scratch/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/kestrune-editor
[ -x "$program" ] || fail "no /usr/bin/kestrune-editor"
file "$program" | grep -q ', stripped' || fail "the program is not stripped"
readelf -S "$program" | grep -q '\.comment' && fail "the program keeps its .comment section"
zcat "$root/usr/share/man/man1/kestrune-editor.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "no manual page"
for doc in copyright changelog.gz README.md; do
    [ -f "$root/usr/share/doc/kestrune-editor/$doc" ] || fail "no $doc in the documentation"
done
# Every file the installed README links to or shows is in the package beside it.
docs=$root/usr/share/doc/kestrune-editor
targets=$(grep -o ']([^)#]*)' "$docs/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)
for target in $targets; do
    [ -f "$docs/$target" ] || fail "the README links to $target, which is not in the package"
done

desktop=$root/usr/share/applications/$id.desktop
[ -f "$desktop" ] || fail "no desktop entry"
validation=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$validation" ] || { echo "$validation"; fail "desktop-file-validate has something to say"; }
grep -qx 'Categories=Utility;' "$desktop" || fail "desktop entry has other categories"
for word in game save; do
    grep -q "^Keywords=.*$word" "$desktop" || fail "a search for '$word' does not find the entry"
done

metainfo=$root/usr/share/metainfo/${id,,}.metainfo.xml
validation=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
    { echo "$validation"; fail "metainfo does not validate"; }
# AppStream 1.0 (Debian 13) wants the <developer> element; 0.16 (Debian 12) does not know it yet,
# says so in one informational line and validates the rest.
if [[ $(appstreamcli --version) =~ version:\ 0\. ]]; then
    validation=$(grep -v '^I: .*: unknown-tag developer$' <<<"$validation" || true)
fi
if grep -E '^[EWIP]: ' <<<"$validation"; then
    fail "appstreamcli has something to say"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not point at the desktop entry"
for wanted in '<project_license>MIT</project_license>' '<metadata_license>CC0-1.0' \
    'type="homepage"' '<content_rating'; do
    grep -q "$wanted" "$metainfo" || fail "metainfo lacks $wanted"
done
# No address that leads nowhere where the validators ask for none (AppStream 1.0 asks the
# metainfo for a web home page).
! grep -q 'example\.org' "$root/usr/share/doc/kestrune-editor/copyright" ||
    fail "the copyright file names a made-up address"
! zcat "$root/usr/share/man/man1/kestrune-editor.1.gz" | grep -q 'example\.org' ||
    fail "the manual page names a made-up address"

[ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 32 48 64 128; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    file "$png" | grep -q "PNG image data, $size x $size" || fail "no $size pixel icon"
done

# The running window carries the entry's window class, which is how an X11 desktop ties it to
# the entry (the desktop file name is the Wayland app id; Qt's own X11 plugin does not publish
# it, the KDE platform integration does).
cat >"$scratch/window.sh" <<'SCRIPT'
"$1" & editor=$!
trap 'kill $editor 2>/dev/null' EXIT
for _ in $(seq 100); do
    if xprop -name 'Kestrune Save State Editor' WM_CLASS 2>/dev/null; then
        exit 0
    fi
    sleep 0.1
done
exit 1
SCRIPT
properties=$(QT_QPA_PLATFORM=xcb xvfb-run -a bash "$scratch/window.sh" "$program") ||
    fail "the editor's window did not appear"
echo "$properties"
wm_class=$(grep -x 'StartupWMClass=.*' "$desktop" | cut -d= -f2)
grep -q "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" <<<"$properties" ||
    fail "the window class is not the entry's StartupWMClass ($wm_class)"
echo "PASS: package installs the program, its documents, desktop entry, icons and metainfo"
