#!/usr/bin/env bash
# A second, clean Windows build of the working tree, in a copy at another place and at another
# time, gives the same portable zip and setup program to the byte as the build under test, and
# every member of the zip is dated at the last commit. The copy is built and packed in a German
# locale, under umask 077 and in another time zone; the build under test in C.UTF-8. The copy
# borrows the build's Qt for Windows, its host tools and the Wine prefix, which are inputs of the
# build, not its output.
#   windows-reproducible.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
shared=$(cd "${KESTRUNE_SHARED:-$source_dir/../shared}" && pwd)
export KESTRUNE_SHARED=$shared LC_ALL=C.UTF-8
unset SOURCE_DATE_EPOCH # each packaging script finds it in its copy's history
# Inside the build, since the copy's build runs Wine, which writes nowhere else.
scratch=$(mktemp -d "$build/reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

copy=$scratch/another/place/kestrune
mkdir -p "$copy/build-windows"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$copy")
cp -a "$source_dir/.git" "$copy/"
ln -s "$build/qt6-mingw" "$copy/build-windows/qt6-mingw"
ln -s "$build/qt6-host" "$copy/build-windows/qt6-host"
cp "$build/qt-unpacked-from" "$copy/build-windows/"
ln -s "$build/wine-prefix" "$copy/build-windows/wine-prefix"
# Another builder: a German locale of the test's own (whether or not the system has it
# generated: it sorts otherwise than C), a umask that keeps everything private, and a time zone
# 14 hours from UTC.
mkdir -p "$scratch/locale"
localedef -i de_DE -f UTF-8 "$scratch/locale/de_DE.UTF-8" 2>/dev/null ||
    [ -d "$scratch/locale/de_DE.UTF-8" ] || fail "could not make the de_DE.UTF-8 locale"
as_another_builder() {
    (umask 077 && env LOCPATH="$scratch/locale" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
        TZ=Pacific/Kiritimati "$@")
}
(cd "$copy" && as_another_builder scripts/windows program) >"$scratch/build.log" 2>&1 ||
    { tail -n 40 "$scratch/build.log"; fail "the copy could not be built"; }

outputs=()
for tree in "$source_dir:$build:" "$copy:$copy/build-windows:another"; do
    IFS=: read -r root folder builder <<<"$tree"
    run=()
    [ -z "$builder" ] || run=(as_another_builder)
    outputs+=("$("${run[@]}" "$root/scripts/windows-portable" "$folder" | tail -n 1)")
    outputs+=("$("${run[@]}" "$root/scripts/windows-installer" "$folder" | tail -n 1)")
done

# Names the members of two zips that differ.
differing_members() {
    for zip in "$@"; do
        rm -rf "$scratch/unpacked" && mkdir "$scratch/unpacked"
        (cd "$scratch/unpacked" && unzip -q "$zip" && find . -type f -exec md5sum {} +)
    done | sort | uniq -u
}

for i in 0 1; do
    first=${outputs[$i]}
    second=${outputs[$((i + 2))]}
    [ -f "$first" ] && [ -f "$second" ] || fail "$(basename "$first") was not built twice"
    if ! cmp -s "$first" "$second"; then
        [[ $first == *.zip ]] && differing_members "$first" "$second"
        cmp "$first" "$second" | head -n 1 || true
        fail "two builds give different $(basename "$first")"
    fi
    echo "$(basename "$first"): $(stat -c %s "$first") bytes, the same from both builds"
done

# A zip keeps times to the even second, rounding up.
epoch=$(git -C "$source_dir" log -1 --format=%ct)
times=$(TZ=UTC zipinfo -T "${outputs[0]}" | awk '/^-/ {print $7}' | sort -u)
[ "$times" = "$(TZ=UTC date -d "@$((epoch + epoch % 2))" '+%Y%m%d.%H%M%S')" ] ||
    fail "the zip's members carry other times than the last commit's: $times"
echo "PASS: a clean build elsewhere gives the same portable zip and setup program"
