#!/bin/sh
# scripts/check-layers on a copy of src/ with one include added: each
# breaking include fails with the rule it breaks, named, and an include a
# module may have passes. The first case is the module trap: a call into the
# program's console from the image module, which its shared library cannot
# link.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

cp -r "$repo/src" "$work/src"

# check FILE INCLUDE EXPECTED: adds `#include "INCLUDE"` to src/FILE, runs the
# check and wants EXPECTED in its output ("" for a pass), then puts it back.
check() {
  cp "$repo/src/$1" "$work/src/$1"
  printf '#include "%s"\n' "$2" >>"$work/src/$1"
  if output=$(python3 "$repo/scripts/check-layers" "$work" 2>&1); then
    [ -z "$3" ] || { echo "FAILED: $1 with $2 passed; expected: $3"; status=1; }
  else
    case $output in
      *"$3"*) [ -n "$3" ] || { echo "FAILED: $1 with $2: $output"; status=1; } ;;
      *) echo "FAILED: $1 with $2: got: $output; expected: $3"; status=1 ;;
    esac
  fi
  cp "$repo/src/$1" "$work/src/$1"
}

check modules/images/image_page.cpp host/console.h \
  "module rule: the modules/images module includes host/console.h"
check modules/images/image_page.cpp host/console.h "include(s) break the module rule"
check window/downloads.cpp util/paths.h "module rule: the window module includes util/paths.h"
check modules/directory/directory_fetch.cpp platform/wide_text.h \
  "module rule: the modules/directory module includes platform/wide_text.h"
check modules/images/image_resize.cpp modules/directory/directory_fetch.h "module rule"
# What the program links keeps the layer rule: a Windows sibling may use the
# platform, but not another module or a layer above.
check modules/directory/system_proxy_win32.cpp platform/environment.h ""
check modules/directory/system_proxy_win32.cpp modules/images/image_page.h \
  "modules/directory includes modules/images/"
check window/app_browser.cpp host/console.h "window includes host/"
check platform/crypto.cpp modules/images/image_page.h "platform includes modules/images/"
# What a module may include.
check modules/images/image_page.cpp util/result.h ""
check modules/images/image_page.cpp modules/module_table.h ""
check tools/images.cpp modules/images/image_decode.h ""
exit $status
