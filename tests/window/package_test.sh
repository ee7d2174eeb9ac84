#!/usr/bin/env bash
# The Debian package: built by CPack under its expected name, it holds the
# program, its window, image and directory modules, the data files and the
# desktop entry, depends on the libraries they need, and, unpacked, starts
# with its window.
#
#   package_test.sh BUILD_DIR VERSION XVFB_STATE_DIR
set -uo pipefail

build="$1"
version="$2"
display="$(cat "$3/display")"
work="$(mktemp -d)"
program_pid=""
# Whether process PID holds the socket that listens on port 5000.
listens_on_5000() {
  local inode
  for inode in $(awk 'FNR > 1 && $2 ~ /:1388$/ && $4 == "0A" {print $10}' /proc/net/tcp \
    /proc/net/tcp6 2>/dev/null); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -qF "socket:[$inode]" && return 0
  done
  return 1
}
# Ends the program when it still runs, and waits for port 5000 to be free
# for the next test's program.
cleanup() {
  if [ -n "$program_pid" ]; then
    kill -9 "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  for _ in $(seq 300); do
    (exec 3<>/dev/tcp/127.0.0.1/5000) 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then
    echo "ok   $what"
    passed=$((passed + 1))
  else
    echo "FAIL $what"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

deb="$work/out/velmora_${version}_amd64.deb"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
fi
check "cpack makes velmora_${version}_amd64.deb" test -f "$deb"
[ -f "$deb" ] || finish

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for path in ./usr/bin/velmora ./usr/lib/velmora/libvelmora-window.so \
  ./usr/lib/velmora/libvelmora-images.so ./usr/lib/velmora/libvelmora-directory.so \
  ./usr/share/velmora/templates/login.html ./usr/share/velmora/icon.ico \
  ./usr/share/velmora/static/pdfjs/pdf.js ./usr/share/velmora/static/pdfjs/pdf.worker.js \
  ./usr/share/velmora/icon.png ./usr/share/applications/velmora.desktop \
  ./usr/share/icons/hicolor/256x256/apps/velmora.png; do
  check "holds $path" grep -qxF "$path" <<<"$contents"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libwebkit2gtk-4.1-0 libgtk-3-0 libvips42 libcurl4 libqpdf29 xdg-utils zenity; do
  check "depends on $package" grep -q "$package" <<<"$depends"
done
check "the program itself does not link GTK, WebKit, libvips or libcurl" \
  bash -c "dpkg-deb -x '$deb' '$work/root' && ! objdump -p '$work/root/usr/bin/velmora' | grep -qE 'NEEDED.*(gtk|webkit|vips|curl)'"
check "the directory module links libcurl" \
  bash -c "objdump -p '$work/root/usr/lib/velmora/libvelmora-directory.so' | grep -qE 'NEEDED.*libcurl'"

# Unpacked, the program finds its data and its window module where the
# package put them.
mkdir -p "$work/home" "$work/appdata" "$work/tmp"
exec 9>"${VELMORA_TEST_PORT_LOCK:-/tmp/velmora-port-5000.lock}"
flock 9
env -i PATH=/usr/bin:/bin HOME="$work/home" APPDATA="$work/appdata" TMPDIR="$work/tmp" \
  LANG=C.UTF-8 NO_AT_BRIDGE=1 DISPLAY="$display" \
  "$work/root/usr/bin/velmora" </dev/null >"$work/out.txt" 2>&1 &
program_pid=$!
for _ in $(seq 200); do
  grep -q "🖥️  Iniciando interface em navegador embutido..." "$work/out.txt" && break
  sleep 0.1
done
check "the unpacked program opens its window" \
  grep -q "🖥️  Iniciando interface em navegador embutido..." "$work/out.txt"
check "it reads its resources from the package" \
  grep -qF "📁 Diretório base (recursos): $work/root/usr/share/velmora" "$work/out.txt"
# Otherwise another program answers on the port and the rest means nothing.
# /proc/net/tcp is read a page at a time, and while other tests open and
# close connections by the thousand a read can miss the listening socket's
# line: one sighting within a few seconds is the proof.
sighted_on_5000() {
  for _ in $(seq 100); do
    listens_on_5000 "$1" && return 0
    sleep 0.1
  done
  return 1
}
check "its own server holds port 5000" sighted_on_5000 "$program_pid"
check "it serves its icon" \
  test "$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:5000/favicon.ico)" = 200
curl -s -o /dev/null http://127.0.0.1:5000/encerrar
status=none
for _ in $(seq 150); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid"
    status=$?
    program_pid=""
    break
  fi
  sleep 0.1
done
check "it ends with status 0 on /encerrar (got $status)" test "$status" = 0
[ "$failed" -eq 0 ] || cat "$work/out.txt"
finish
