#!/usr/bin/env bash
# A live demo kitchen (`make demo`; a development aid, not part of CI): the
# back-office stand-in (build/tests/kitchenstandin, over the tests' HTTP test
# server) serves a generated kitchen on 127.0.0.1 and adds an order every
# 20 s; the program runs against it with a data folder of its own under
# build/demo/ (signed in to the account domain "127"),
# on the PIN page. The cooks' PIN is 1234. The data and configuration
# folders are kept from one run to the next (the printers, registers, theme
# and language set up stay); FRESH=1 starts from new ones.
#
# The served configuration switches the program's local synchronisation off
# and shortens its server cycle to 3 s: nothing listens beyond 127.0.0.1.
#
# Without a display it runs on a virtual one and writes the window's picture
# to build/demo/screen.png every 5 s. VIEW=1 also starts x11vnc (installed
# when missing) on that display, on 127.0.0.1 port 5900 only: reach it
# through an SSH tunnel (ssh -L 5900:127.0.0.1:5900 <machine>) and a VNC
# viewer on localhost:5900.
#
# Ctrl+C ends it all in order: the program, the stand-in and the virtual
# display run in sessions of their own, so the terminal's SIGINT reaches
# only this script, which ends the program first (SIGTERM, its orderly quit
# with the last synchronisation) and the others after it. The script ends
# with the program's exit code.
# Arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/${BUILD_DIR:-build}"
demo="$build/demo"
standin="$build/tests/kitchenstandin"
program="$build/src/nv4App/appnv4App"
. "$root/scripts/xvfb.sh"

for binary in "$standin" "$program"; do
  [ -x "$binary" ] || { echo "Missing $binary: run make demo" >&2; exit 1; }
done

if [ "${FRESH:-0}" = "1" ]; then
  rm -rf "$demo/data" "$demo/config"
fi
rm -f "$demo/port"
mkdir -p "$demo/data" "$demo/config" "$demo/run"

pids=()
program_pid=""
code=""
cleanup() {
  # A second Ctrl+C does not cut the orderly end short.
  trap '' INT TERM
  trap - EXIT
  # The program first: SIGTERM is its orderly quit (a last upload), while
  # the stand-in and the display are still there. One that has not ended
  # after 60 s is killed.
  if [ -n "$program_pid" ]; then
    echo "Ending the program (its log: $demo/program.log)"
    kill -TERM "$program_pid" 2>/dev/null || true
    (for _ in $(seq 1 60); do sleep 1; done; kill -KILL "$program_pid" 2>/dev/null) &
    local watchdog=$!
    code=0
    wait "$program_pid" 2>/dev/null || code=$?
    # It ignores SIGTERM as this function does.
    kill -KILL "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    program_pid=""
    echo "The program ended with $code"
  fi
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  stop_xvfb
}
stop() {
  cleanup
  exit "${code:-$1}"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM

"$standin" --prepare-data "$demo/data" --signed-in >"$demo/prepare.log" 2>&1 || {
  cat "$demo/prepare.log" >&2
  exit 1
}

setsid "$standin" --port-file "$demo/port" >"$demo/standin.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$demo/port" ] && break
  sleep 0.1
done
[ -s "$demo/port" ] || { echo "The stand-in did not start:" >&2; cat "$demo/standin.log" >&2; exit 1; }
port="$(cat "$demo/port")"
echo "Back-office stand-in on 127.0.0.1:$port (log: $demo/standin.log)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_xvfb
  echo "No display: the program runs on the virtual display $DISPLAY;" \
       "its picture is $demo/screen.png, every 5 s"
  (
    while sleep 5; do
      import -display "$DISPLAY" -window root "$demo/screen.png.part.png" 2>/dev/null \
        && mv -f "$demo/screen.png.part.png" "$demo/screen.png"
    done
  ) &
  pids+=($!)
  if [ "${VIEW:-0}" = "1" ]; then
    if ! command -v x11vnc >/dev/null; then
      SUDO=""
      if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
      DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends x11vnc >/dev/null
    fi
    x11vnc -display "$DISPLAY" -localhost -rfbport 5900 -forever -shared -nopw -quiet \
      >"$demo/x11vnc.log" 2>&1 &
    pids+=($!)
    echo "VNC on 127.0.0.1:5900 only: ssh -L 5900:127.0.0.1:5900 <this machine>, then a viewer on localhost:5900"
  fi
fi

echo "The program: PIN 1234; its log: $demo/program.log"
cd "$demo/run"
XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config" \
  setsid "$program" --use-http --host "0.0.1:$port" "$@" >"$demo/program.log" 2>&1 </dev/null &
program_pid=$!
# A trapped signal ends this wait early; its trap then ends the program.
code=0
wait "$program_pid" || code=$?
program_pid=""
echo "The program ended with $code"
exit "$code"
