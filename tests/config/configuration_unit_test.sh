#!/bin/sh
# Which user directory a build holds: the one it was given, even empty (then
# every sign-in is refused, whatever the environment says), or none (then the
# program reads the environment), also in a build folder made when the
# setting was an empty cache variable.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# configure NAME [CMAKE ARGUMENTS...]: the generated unit's define, or "none".
configure() {
  name=$1
  shift
  cmake -S "$here" -B "$work/$name" "$@" >/dev/null
  if grep -q '^#if 1$' "$work/$name/config.h"; then
    sed -n 's/^#define VELMORA_CONFIG_FIREBASE_DB_URL //p' "$work/$name/config.h"
  else
    echo none
  fi
}
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: got $2, expected $3"
    status=1
  fi
}

expect "a value" "$(configure given -DFIREBASE_DB_URL=https://x.example/usuarios.json)" \
  '"https://x.example/usuarios.json"'
expect "an empty value" "$(configure empty -DFIREBASE_DB_URL=)" '""'
expect "no value" "$(configure none)" none
# The old declaration, with its help text, which is what tells such an entry.
printf 'set(FIREBASE_DB_URL "" CACHE STRING "%s")\n' \
  "Address of the remote user directory (usuarios.json)" >"$work/old-declaration.cmake"
expect "an old build folder's empty entry" \
  "$(configure legacy -C "$work/old-declaration.cmake")" none
exit $status
