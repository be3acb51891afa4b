# Sourced by the run and screen scripts: starts a virtual X display of the
# window's design size at 96 dpi and points DISPLAY at it. The caller stops
# it with stop_xvfb (also on exit). The display runs in a session of its
# own, so that a Ctrl+C in the terminal does not end it under the program:
# the caller ends the program first, then the display.

XVFB_PID=""

start_xvfb() {
  # Xvfb chooses a free display itself and writes its number to the pipe
  # (-displayfd): a display picked here by looking for free lock files could
  # be taken by another server in between, and the pictures would then go
  # to a display that is not ours.
  local fifo n=""
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x776x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 </dev/null 3>"$fifo" &
  XVFB_PID=$!
  read -r -t 30 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "The virtual display did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
