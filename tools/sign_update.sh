#!/usr/bin/env bash
# Signs update packages for the update server. The signature (Ed25519, 64 raw bytes in
# dravelin_<version>.zip.sig) covers the release's version together with the package: it is the
# signature of the message
#     "dravelin update\n" <version> "\n" <SHA-256 of the package, lower-case hex> "\n"
# with <version> taken from the package's name dravelin_<version>.zip (a dotted number such as
# 5.5.4.4). The program checks it against the publisher's public key built into it, for the
# version that version.txt names, so a package cannot be offered under another version.
#
#   tools/sign_update.sh keygen KEYFILE            make the publisher's key pair, once
#   tools/sign_update.sh pubkey KEYFILE            print the public key as the program embeds it
#   tools/sign_update.sh sign KEYFILE PACKAGE      write PACKAGE.sig beside dravelin_<version>.zip
#
# KEYFILE is the private key, encrypted with a passphrase that openssl asks for. Keep it outside
# every repository and off the update server. For unattended use the passphrase may come from the
# environment variable DRAVELIN_SIGN_PASS (only the variable's name reaches a command line).
set -euo pipefail

usage() { sed -n '10,12p' "$0" | sed 's/^# *//' >&2; exit 2; }
die() { echo "sign_update: $*" >&2; exit 1; }

pass_option() {
  # $1: the openssl option that takes the passphrase source.
  if [ -n "${DRAVELIN_SIGN_PASS+x}" ]; then printf '%s\n' "$1" env:DRAVELIN_SIGN_PASS; fi
}

public_hex() {
  local opts; mapfile -t opts < <(pass_option -passin)
  openssl pkey -in "$1" "${opts[@]}" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
}

[ $# -ge 2 ] || usage
command=$1 key=$2
case "$command" in
  keygen)
    [ $# -eq 2 ] || usage
    [ -e "$key" ] && die "$key exists; a key pair is made once"
    if git -C "$(dirname -- "$key")" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      die "$key would lie inside a git working tree; keep the private key outside every repository"
    fi
    mapfile -t opts < <(pass_option -pass)
    (umask 077 && openssl genpkey -algorithm ed25519 -aes-256-cbc "${opts[@]}" -out "$key")
    echo "Private key: $key (keep it secret, keep a backup)"
    echo "Public key for kPublisherKey in src/bases/UpdateCheck.cpp:"
    public_hex "$key"; echo
    ;;
  pubkey)
    [ $# -eq 2 ] || usage
    public_hex "$key"; echo
    ;;
  sign)
    [ $# -eq 3 ] || usage
    package=$3
    [ -f "$package" ] || die "$package is no file"
    name=$(basename -- "$package")
    [[ "$name" =~ ^dravelin_([0-9]{1,9}(\.[0-9]{1,9}){0,7})\.zip$ ]] \
      || die "$name is not named dravelin_<version>.zip; the version is part of what is signed"
    version=${BASH_REMATCH[1]}
    mapfile -t opts < <(pass_option -passin)
    work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
    digest=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
    printf 'dravelin update\n%s\n%s\n' "$version" "$digest" > "$work/message"
    openssl pkeyutl -sign -rawin -inkey "$key" "${opts[@]}" -in "$work/message" -out "$package.sig.new"
    # Check the fresh signature against the public half before it replaces an older one.
    openssl pkey -in "$key" "${opts[@]}" -pubout -out "$work/public"
    openssl pkeyutl -verify -rawin -pubin -inkey "$work/public" -in "$work/message" -sigfile "$package.sig.new" >/dev/null \
      || { rm -f "$package.sig.new"; die "the signature does not verify"; }
    mv -f "$package.sig.new" "$package.sig"
    echo "Signed: $package.sig (version $version)"
    ;;
  *) usage ;;
esac
