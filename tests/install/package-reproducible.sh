#!/usr/bin/env bash
# Two clean builds of the same source, in folders at different places and at different times,
# give the same .deb and debug-symbols package to the byte, and every file in them is dated at
# the last commit, not at the build. The first is the one package-build.sh made from the source
# folder itself for the package test; the second is built here, from a copy of the working tree
# elsewhere, by a builder with another umask (077), locale, time zone, build folder name and, as
# its programs see it, far less memory (512 MB); lintian finds nothing to say of its packages
# either.
#   package-reproducible.sh SOURCE_DIR FIRST_PACKAGE_BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
first_build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset SOURCE_DATE_EPOCH # the packaging script finds it in the copy's history

# The working tree as it stands (committed or not) with its history, so that a change under test
# is what gets built.
copy() {
    mkdir -p "$1"
    (cd "$source_dir" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$1")
    cp -a "$source_dir/.git" "$1/"
}

second_copy=$scratch/second/copy/of/the/editor
second_build=build-package-of-another-length
(umask 077 && copy "$second_copy") # as checked out by a builder whose umask is 077
# A German locale of the test's own, made whether or not the system has it generated.
mkdir -p "$scratch/locale"
localedef -i de_DE -f UTF-8 "$scratch/locale/de_DE.UTF-8" 2>/dev/null ||
    [ -d "$scratch/locale/de_DE.UTF-8" ] || fail "could not make the de_DE.UTF-8 locale"
german=(env LOCPATH="$scratch/locale" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 TZ=Pacific/Kiritimati)
[ "$("${german[@]}" locale decimal_point)" = "," ] || fail "the de_DE.UTF-8 locale does not work"
# A machine with less memory: GCC then collects its garbage at other moments, which must not
# change what it writes.
cc -shared -fPIC -o "$scratch/less-memory.so" "$(dirname "$0")/less-memory.c" -ldl ||
    fail "could not build the less-memory shim"
small=(LD_PRELOAD="$scratch/less-memory.so" LESS_MEMORY_MB=512)
[ "$(env "${small[@]}" getconf _PHYS_PAGES)" = $((512 * 1024 * 1024 / $(getconf PAGESIZE))) ] ||
    fail "the less-memory shim does not work"
(cd "$second_copy" && umask 077 &&
    "${german[@]}" "${small[@]}" scripts/package "$second_build" >"$scratch/package.log" 2>&1) ||
    { cat "$scratch/package.log"; fail "the package could not be built in $second_copy"; }

epoch=$(git -C "$source_dir" log -1 --format=%ct)
for name in kestrune-editor_1.0.0_amd64.deb kestrune-editor-dbgsym_1.0.0_amd64.ddeb; do
    first=$first_build/$name
    second=$second_copy/$second_build/$name
    [ -f "$first" ] && [ -f "$second" ] || fail "$name was not built"
    if ! cmp -s "$first" "$second"; then
        for package in "$first" "$second"; do
            mkdir -p "$scratch/unpacked" && rm -rf "$scratch/unpacked"/*
            dpkg-deb -R "$package" "$scratch/unpacked"
            (cd "$scratch/unpacked" && find . -type f -exec md5sum {} + | sort -k 2)
        done | sort | uniq -u
        fail "two builds give different $name"
    fi
    # Every member of both archives carries the last commit's time.
    times=$(for part in --ctrl-tarfile --fsys-tarfile; do
        dpkg-deb "$part" "$first" | TZ=UTC tar -t -v --full-time -f -
    done | awk '{print $4 " " $5}' | sort -u)
    [ "$times" = "$(TZ=UTC date -d "@$epoch" '+%F %T')" ] || fail "$name holds other times: $times"
    echo "$name: $(stat -c %s "$first") bytes, the same from both builds"
    # Folders 0755 and files 0644 or 0755, whoever built it.
    modes=$(dpkg-deb --fsys-tarfile "$second" | tar -t -v -f - |
        awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/')
    [ -z "$modes" ] || { echo "$modes"; fail "$name holds unusual modes: the builder's umask leaked in"; }
    lintian -I -E --pedantic "$second" 2>/dev/null |
        grep -v '^I: kestrune-editor-dbgsym: cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package$' \
            >"$scratch/lintian.log" || true
    [ ! -s "$scratch/lintian.log" ] || { cat "$scratch/lintian.log"; fail "lintian has something to say of $name built under umask 077"; }
done
echo "PASS: two clean builds give the same packages, dated at the last commit"
