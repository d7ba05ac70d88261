#!/usr/bin/env bash
# make install and make uninstall, through the script both run, into a prefix of the test's own
# that already holds a folder and a file of another program, and an empty folder the install
# uses too: uninstall takes away every file and folder the install put there, and nothing that
# was there before. The build's own records of a
# real install are kept aside meanwhile and put back.
#   make-install.sh SOURCE BUILD
set -euo pipefail
source=$1
build=$2
scratch=$(mktemp -d)
mkdir "$scratch/saved"
for record in install_manifest.txt install_folders.txt; do
    [ ! -f "$build/$record" ] || mv "$build/$record" "$scratch/saved/"
done
restore() {
    rm -f "$build/install_manifest.txt" "$build/install_folders.txt"
    mv "$scratch"/saved/* "$build/" 2>/dev/null || true
    rm -rf "$scratch"
}
trap restore EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

prefix=$scratch/prefix
mkdir -p "$prefix/share/applications"
echo other >"$prefix/share/applications/other.desktop"
# An empty folder the install also puts files into: it was there before, so it stays.
mkdir -p "$prefix/share/man/man1"
before=$(cd "$prefix" && find . | sort)

"$source/scripts/install-recorded" install "$build" "$prefix" >/dev/null
for file in bin/kestrune-editor share/applications/org.example.KestruneEditor.desktop \
    share/man/man1/kestrune-editor.1.gz share/icons/hicolor/48x48/apps/org.example.KestruneEditor.png; do
    [ -f "$prefix/$file" ] || fail "make install put no $file in place"
done
# A second install over the first adds nothing that uninstall would leave.
"$source/scripts/install-recorded" install "$build" "$prefix" >/dev/null

"$source/scripts/install-recorded" uninstall "$build" "$prefix" >/dev/null
after=$(cd "$prefix" && find . | sort)
[ "$after" = "$before" ] ||
    fail "after uninstall the prefix differs from before install:$(diff <(echo "$before") <(echo "$after") | sed 's/^/ /')"
[ ! -e "$build/install_manifest.txt" ] || fail "uninstall left its list of files"
echo "PASS: install and uninstall leave the prefix as it was"
