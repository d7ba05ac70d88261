#!/usr/bin/env bash
# Signing for a distributor: with a throwaway self-signed certificate, make windows-installer's
# script signs the program, the uninstaller and the setup program, and osslsigncode finds each
# signature intact; without a certificate it signs nothing.
#   windows-signing.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
    -subj "/CN=Kestrune throwaway test certificate" -days 2 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" \
    -out "$scratch/cert.p12" -passout pass:throwaway

setup=$(SIGN_PKCS12=$scratch/cert.p12 SIGN_PASSWORD=throwaway \
    "$source_dir/scripts/windows-installer" "$build" | tail -n 1)
for file in "$build/installer/stage/kestrune-editor.exe" "$build/installer/signed/uninstall.exe" \
    "$setup"; do
    osslsigncode verify -CAfile "$scratch/cert.pem" -in "$file" >"$scratch/verify.log" 2>&1 ||
        { cat "$scratch/verify.log"; fail "$(basename "$file") is not signed intact"; }
    grep -q 'Signature verification: ok' "$scratch/verify.log" ||
        fail "$(basename "$file"): no intact signature"
    echo "signed intact: $(basename "$file")"
done

setup=$("$source_dir/scripts/windows-installer" "$build" | tail -n 1)
for file in "$build/installer/stage/kestrune-editor.exe" "$setup"; do
    if osslsigncode verify -in "$file" >/dev/null 2>&1; then
        fail "$(basename "$file") was signed without a certificate"
    fi
done
[ ! -e "$build/installer/signed" ] || fail "an uninstaller was signed without a certificate"
echo "PASS: signed with a certificate, and not without one"
