#!/usr/bin/env bash
# The notices that go with the editor for Windows tell the truth: each bundled font's licence
# file names the authors the font's own name table names, and carries the licence the font says
# it is under; THIRD-PARTY.txt has the text of every licence it names, points to no file of the
# build machine, names the MinGW-w64 and GCC that built the program, lists no library of a
# feature the Qt was built without, and holds a written offer only with a real contact.
#   windows-licences.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
export LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; status=1; }
status=0
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

env -u SOURCE_OFFER_CONTACT "$source_dir/scripts/windows-stage" "$build" "$stage/plain" >/dev/null
SOURCE_OFFER_CONTACT="Jane Roe, 12 Mill Lane, Kestrel Bay" \
    "$source_dir/scripts/windows-stage" "$build" "$stage/offer" >/dev/null
# Each text without its CR line ends, in a file: grep -q on a pipe would end the writer early.
unix() { tr -d '\r' <"$1" >"$1.unix" && echo "$1.unix"; }
notices=$(unix "$stage/plain/THIRD-PARTY.txt")

# The fonts: every holder the name table names, in the licence file beside the font.
for font in "$stage"/plain/fonts/*.ttf "$stage"/plain/fonts/*.otf; do
    family=$(basename "$font")
    family=${family%%-*}
    licence=""
    for candidate in "$stage"/plain/fonts/*-LICENSE.txt; do
        prefix=$(basename "$candidate" -LICENSE.txt)
        [[ $family == "$prefix"* ]] && licence=$candidate
    done
    [ -n "$licence" ] || { fail "$(basename "$font") has no licence file"; continue; }
    notice=$("$source_dir/scripts/font-names" "$font" 0)
    # "Copyright (C) 2016 Dimitar Toshkov Zhekov; Copyright (C) 2017 ..." -> one holder a line.
    holders=$(sed -E 's/; */\n/g' <<<"$notice" | grep -i 'copyright' |
        sed -E 's/.*[Cc]opyright *(\([Cc]\)|©)? *[0-9, -]*(by )?//; s/ *All rights reserved\.?//; s/\.$//')
    [ -n "$holders" ] || fail "no holder read from $(basename "$font")'s name table: $notice"
    licence=$(unix "$licence")
    while read -r holder; do
        grep -qF "$holder" "$licence" ||
            fail "$(basename "${licence%.unix}") does not name $holder, whom $(basename "$font") names"
        grep -qF "$holder" "$notices" || fail "THIRD-PARTY.txt does not name $holder"
    done <<<"$holders"
    kind="$notice $("$source_dir/scripts/font-names" "$font" 13)"
    case "$kind" in
    *"Open Font License"* | *OFL*) want="SIL OPEN FONT LICENSE Version 1.1" ;;
    *Apache*) want="Apache License" ;;
    *) want="" ;;
    esac
    [ -z "$want" ] || grep -qF "$want" "$licence" ||
        fail "$(basename "${licence%.unix}") lacks the text of the licence $(basename "$font") is under"
done

# Every licence named, with its text.
while read -r id; do
    grep -qx "Licence text: $id" "$notices" || fail "THIRD-PARTY.txt names $id without its text"
done < <(sed -n 's/^  Licence: //p' | tr ' ()' '\n\n\n' |
    grep -v -x -e '' -e AND -e OR -e WITH | sort -u)
for id in LGPL-3.0-only GPL-3.0-only GCC-exception-3.1 Imlib2 X11 HPND Apache-2.0; do
    grep -qx "Licence text: $id" "$notices" || fail "THIRD-PARTY.txt has no text of $id"
done
if grep -n '/usr/share\|/usr/lib\|/etc/' "$notices"; then
    fail "THIRD-PARTY.txt points to files of the build machine"
fi

# The versions that built it.
mingw=$(dpkg-query -W -f '${Version}' mingw-w64-x86-64-dev | sed 's/-.*//')
gcc=$(dpkg-query -W -f '${Version}' gcc-mingw-w64-x86-64-posix-runtime | sed 's/-.*//')
tr '\n' ' ' <"$notices" | grep -qE "MinGW-w64 +$mingw" || fail "THIRD-PARTY.txt does not name MinGW-w64 $mingw"
grep -q "MinGW-w64 $gcc" "$notices" && fail "THIRD-PARTY.txt calls GCC $gcc MinGW-w64's version"
grep -qE "gcc-[0-9]+ source [0-9]" "$notices" || fail "THIRD-PARTY.txt names no version of the gcc source"

# Only what is built in: this Qt has no Vulkan.
if grep -q '^#define QT_FEATURE_vulkan -1$' "$build/qt6-mingw/include/QtGui/qtgui-config.h"; then
    grep -q "Vulkan Memory Allocator" "$notices" && fail "THIRD-PARTY.txt lists Vulkan Memory Allocator"
fi

# The source: distributed with the program; an offer only with a contact given at build time.
grep -qF "KestruneEditor-" "$notices" || fail "THIRD-PARTY.txt does not name the source archive"
grep -qi "example\.\(org\|com\)\|Written offer of the source" "$notices" && fail "THIRD-PARTY.txt has an offer without a contact"
tr -s '\n ' '  ' <"$(unix "$stage/offer/THIRD-PARTY.txt")" | grep -qF "Written offer of the source. For at least three years from the day you received this copy, Jane Roe, 12 Mill Lane, Kestrel Bay will give" ||
    fail "the offer does not carry the contact given"
if SOURCE_OFFER_CONTACT=$'Jane Roe\nelsewhere' "$source_dir/scripts/windows-stage" "$build" "$stage/bad" >/dev/null 2>&1; then
    fail "a contact of two lines was taken"
fi
[ "$status" = 0 ] && echo "the notices name every author, licence and version truly"
exit "$status"
