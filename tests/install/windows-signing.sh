#!/usr/bin/env bash
# Signing for a distributor: with a throwaway self-signed certificate whose password holds `$`,
# spaces and quotes, make windows-installer's script signs the program, the uninstaller and the
# setup program, and osslsigncode finds each signature intact; the password reaches no command
# line; make hands the values over unchanged, and refuses a password on its own command line;
# with a time-stamping authority (a throwaway one on the loopback interface) each signature
# carries its time stamp; without a certificate nothing is signed.
#   windows-signing.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
tsa_pid=
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

password='pa ss$word "quoted" '\''single'\'' \back$(true)`x`'
printf '%s' "$password" >"$scratch/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
    -subj "/CN=Kestrune throwaway test certificate" -days 2 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" \
    -out "$scratch/cert.p12" -passout "file:$scratch/password"

# make hands the signing values to the scripts as given.
printf 'signing-probe:\n\t@printf "%%s|%%s" "$$SIGN_PASSWORD" "$$SIGN_TIMESTAMP_URL"\n' \
    >"$scratch/probe.mk"
handed=$(SIGN_PASSWORD="$password" make -s -C "$source_dir" -f Makefile -f "$scratch/probe.mk" \
    signing-probe SIGN_TIMESTAMP_URL='http://tsa.example/$x')
[ "$handed" = "$password|http://tsa.example/\$x" ] || fail "make changed the values: $handed"
# On make's command line the password would show in ps: refused, saying why, without it.
if refusal=$(make -s -C "$source_dir" -f Makefile -f "$scratch/probe.mk" signing-probe \
    SIGN_PASSWORD="$password" 2>&1); then
    fail "a password on make's command line was taken"
fi
grep -q "shows the password to every user" <<<"$refusal" || fail "the refusal does not say why: $refusal"
grep -qF "$password" <<<"$refusal" && fail "the refusal repeats the password"
echo "a password on make's command line is refused"

# A throwaway time-stamping authority, and osslsigncode watched: each call's arguments are kept.
mkdir -p "$scratch/tsa" "$scratch/bin"
cat >"$scratch/tsa/tsa.cnf" <<'CONF'
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = ./serial
crypto_device = builtin
signer_cert = ./tsa.pem
signer_key = ./tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONF
echo 01 >"$scratch/tsa/serial"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/tsa/tsa.key" \
    -out "$scratch/tsa/tsa.pem" -subj "/CN=Kestrune throwaway time-stamping authority" -days 2 \
    -addext "extendedKeyUsage=critical,timeStamping" \
    -addext "keyUsage=critical,digitalSignature" 2>/dev/null
python3 "$source_dir/tests/install/time-stamping-authority.py" "$scratch/tsa" >"$scratch/tsa/port" &
tsa_pid=$!
for _ in $(seq 300); do [ -s "$scratch/tsa/port" ] && break; sleep 0.1; done
[ -s "$scratch/tsa/port" ] || fail "the time-stamping authority did not start"
real=$(command -v osslsigncode)
cat >"$scratch/bin/osslsigncode" <<WRAP
#!/bin/sh
printf '%s\n' "\$*" >>"$scratch/arguments.log"
exec "$real" "\$@"
WRAP
chmod +x "$scratch/bin/osslsigncode"

# The password from the environment, then from a file; time-stamped with the first.
signed_files() {
    echo "$build/installer/stage/kestrune-editor.exe" "$build/installer/signed/uninstall.exe" "$1"
}
for source in environment file; do
    if [ "$source" = environment ]; then
        setup=$(PATH="$scratch/bin:$PATH" SIGN_PKCS12=$scratch/cert.p12 SIGN_PASSWORD=$password \
            SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$scratch/tsa/port")/" \
            "$source_dir/scripts/windows-installer" "$build" | tail -n 1)
    else
        setup=$(PATH="$scratch/bin:$PATH" SIGN_PKCS12=$scratch/cert.p12 \
            SIGN_PASSWORD_FILE=$scratch/password "$source_dir/scripts/windows-installer" "$build" |
            tail -n 1)
    fi
    for file in $(signed_files "$setup"); do
        osslsigncode verify -CAfile "$scratch/cert.pem" -TSA-CAfile "$scratch/tsa/tsa.pem" \
            -in "$file" >"$scratch/verify.log" 2>&1 ||
            { cat "$scratch/verify.log"; fail "$source: $(basename "$file") is not signed intact"; }
        grep -q 'Signature verification: ok' "$scratch/verify.log" ||
            fail "$source: $(basename "$file"): no intact signature"
        if [ "$source" = environment ]; then
            grep -q 'Timestamp Server Signature verification: ok' "$scratch/verify.log" ||
                { cat "$scratch/verify.log"; fail "$(basename "$file") carries no time stamp"; }
        fi
        echo "$source: signed intact: $(basename "$file")"
    done
done
[ "$(grep -c . "$scratch/tsa/queries.log")" -eq 3 ] || fail "not every signature was time-stamped"
[ "$(grep -c . "$scratch/arguments.log")" -eq 6 ] || fail "osslsigncode was not called six times"
! grep -qF "$password" "$scratch/arguments.log" || fail "the password went on a command line"
! grep -qF -- "-pass " "$scratch/arguments.log" || fail "a password went on a command line"
echo "the password reached no command line; every signature of the first run is time-stamped"

setup=$("$source_dir/scripts/windows-installer" "$build" | tail -n 1)
for file in "$build/installer/stage/kestrune-editor.exe" "$setup"; do
    if osslsigncode verify -in "$file" >/dev/null 2>&1; then
        fail "$(basename "$file") was signed without a certificate"
    fi
done
[ ! -e "$build/installer/signed" ] || fail "an uninstaller was signed without a certificate"
echo "PASS: signed with a certificate, its password kept off command lines, and not without one"
