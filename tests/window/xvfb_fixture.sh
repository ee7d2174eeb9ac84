#!/usr/bin/env bash
# Starts or stops the virtual display that the window tests draw on.
#
#   xvfb_fixture.sh start STATE_DIR   starts Xvfb on a free display; writes its
#                                     name (":N") to STATE_DIR/display and its
#                                     process id to STATE_DIR/pid
#   xvfb_fixture.sh stop STATE_DIR    ends that Xvfb
set -euo pipefail

action="$1"
state="$2"
mkdir -p "$state"

case "$action" in
  start)
    if [ -f "$state/pid" ] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
      kill "$(cat "$state/pid")" || true
    fi
    rm -f "$state/display" "$state/pid" "$state/number"
    # -displayfd lets Xvfb pick a free display and say which. Its output goes
    # to a file and it runs in a session of its own, so that CTest does not
    # wait for it to end. -noreset: by default Xvfb resets whenever its last
    # client leaves, and drops a client that is connecting meanwhile; each
    # xwininfo or xprop of a test that looks for the window is such a last
    # client while the program opens the display.
    setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
      3>"$state/number" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/pid"
    for _ in $(seq 100); do
      if [ -s "$state/number" ]; then
        echo ":$(tr -d '[:space:]' <"$state/number")" >"$state/display"
        echo "Xvfb em $(cat "$state/display")"
        exit 0
      fi
      kill -0 "$(cat "$state/pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "Xvfb não iniciou:" >&2
    cat "$state/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$state/pid" ]; then
      pid="$(cat "$state/pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      rm -f "$state/pid" "$state/display" "$state/number"
    fi
    ;;
  *)
    echo "uso: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
