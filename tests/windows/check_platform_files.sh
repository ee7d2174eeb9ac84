#!/usr/bin/env bash
# Compiles every Windows platform file with the MinGW-w64 cross compiler, so
# that code this machine cannot run still cannot rot. Syntax and types only.
set -euo pipefail
source_dir=$1
generated=$2
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || { echo "skipping: $compiler not installed"; exit 77; }

# Only the header-only libraries the platform files include are offered, so
# the cross compiler never picks up this machine's C library headers.
includes=$(mktemp -d)
trap 'rm -rf "$includes"' EXIT
ln -s /usr/include/boost "$includes/boost"
ln -s /usr/include/nlohmann "$includes/nlohmann"

status=0
while IFS= read -r -d '' file; do
  if ! "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -I"$source_dir/src" -I"$generated" \
      -isystem "$includes" "$file"; then
    echo "FAILED: $file"
    status=1
  fi
done < <(find "$source_dir/src" -name '*_win32.cpp' -print0)
exit $status
