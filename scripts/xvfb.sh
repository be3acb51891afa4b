# Sourced by the run and screen scripts: starts a virtual X display of the
# window's design size at 96 dpi and points DISPLAY at it. The caller stops
# it with stop_xvfb (also on exit). The display runs in a session of its
# own, so that a Ctrl+C in the terminal does not end it under the program:
# the caller ends the program first, then the display.

XVFB_PID=""

start_xvfb() {
  local n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  setsid Xvfb ":$n" -screen 0 1280x776x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 </dev/null &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "The virtual display did not start" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
