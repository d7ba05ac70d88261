#!/usr/bin/env bash
# Builds the .deb as make package does, from the source folder itself, into an emptied folder:
# the package the package test checks, and the first of the two builds the reproducibility test
# compares.
#   package-build.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
rm -rf "$build"
mkdir -p "$build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$source_dir/scripts/package" "$build" >"$log" 2>&1 ||
    { cat "$log"; echo "FAIL: the package could not be built"; exit 1; }
ls "$build"/kestrune-editor_*.deb "$build"/kestrune-editor-dbgsym_*.ddeb
