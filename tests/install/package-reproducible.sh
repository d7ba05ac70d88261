#!/usr/bin/env bash
# Two clean builds of the same source, in folders at different places and at different times,
# give the same .deb and debug-symbols package to the byte, and every file in them is dated at
# the last commit, not at the build.
#   package-reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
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

copies=("$scratch/one/kestrune" "$scratch/second/copy/of/the/editor")
for copy_dir in "${copies[@]}"; do
    copy "$copy_dir"
    (cd "$copy_dir" && scripts/package build-package >"$scratch/package.log" 2>&1) ||
        { cat "$scratch/package.log"; fail "the package could not be built in $copy_dir"; }
done

epoch=$(git -C "$source_dir" log -1 --format=%ct)
for name in kestrune-editor_1.0.0_amd64.deb kestrune-editor-dbgsym_1.0.0_amd64.ddeb; do
    first=${copies[0]}/build-package/$name
    second=${copies[1]}/build-package/$name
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
done
echo "PASS: two clean builds give the same packages, dated at the last commit"
