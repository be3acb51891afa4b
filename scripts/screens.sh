#!/usr/bin/env bash
# Pictures of the window for a look by eye (not part of CI): every screen
# below in the dark and in the light theme, as
# build/screens/<name>-dark.png and <name>-light.png.
#
# A screen is either the program itself, started on a virtual display from a
# prepared data folder and brought to the screen with real key presses
# (xdotool), or a test sheet from tests/ shown by the QML test runner.
#
# Fails (exit 1, after all pictures) when a sheet fails, when the program
# does not end with 0 on SIGTERM, or when a sanitizer reports (a build with
# NV_ASAN: make screens BUILD_DIR=build-asan).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/${BUILD_DIR:-build}"
out="$build/screens"
. "$root/scripts/xvfb.sh"
mkdir -p "$out"
# The pictures show a Russian kitchen: times in its short format ("11:49").
export LANG=ru_RU.UTF-8
unset LC_ALL

# An address-sanitizer build reports bad accesses only; Qt keeps memory to
# the end on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

work="$(mktemp -d)"
app_pid=""
failures=0

# fail NAME LOG: counts a failed picture and shows the end of its log.
fail() {
  echo "$1 failed, see below" >&2
  tail -30 "$2" >&2
  failures=$((failures + 1))
}

# Whether a sanitizer reported in LOG.
reported() {
  grep -q -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer" "$1"
}
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# The per-user store with the theme, in a configuration folder of its own.
settings_for() {
  local theme="$1" config="$2"
  mkdir -p "$config/Nevtora"
  printf '[General]\ntheme=%s\n' "$theme" > "$config/Nevtora/Nevtora Kitchen.conf"
}

# ONLY, when set, is a pattern (grep -E) of the screen names to make:
# make screens ONLY=settings-kkt
wanted() {
  [ -z "${ONLY:-}" ] || printf '%s\n' "$1" | grep -qE "$ONLY"
}

# program NAME THEME [KEYS...]: starts the program with a fresh data folder,
# waits for its window, presses the keys and takes the picture.
program() {
  local name="$1" theme="$2"
  shift 2
  wanted "$name" || return 0
  local dir="$work/$name-$theme"
  mkdir -p "$dir/data" "$dir/run"
  settings_for "$theme" "$dir/config"
  # No peer network: the program announces nothing on the machine's networks.
  "$build/tests/kitchenstandin" --prepare-data "$dir/data" >"$dir/prepare.log" 2>&1
  start_xvfb
  (cd "$dir/run" && XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
    exec "$build/src/nv4App/appnv4App" >"$dir/log.txt" 2>&1) &
  app_pid=$!
  local window
  window="$(timeout 60 xdotool search --sync --onlyvisible --name "NEVTORA KITCHEN V4" | head -1)"
  for key in "$@"; do
    xdotool key --window "$window" "$key"
    sleep 0.3
  done
  sleep 1
  import -display "$DISPLAY" -window root "$out/$name-$theme.png"
  # SIGTERM is the program's orderly quit.
  kill "$app_pid" 2>/dev/null || true
  local code=0
  wait "$app_pid" 2>/dev/null || code=$?
  app_pid=""
  stop_xvfb
  if [ "$code" -ne 0 ] || reported "$dir/log.txt"; then
    fail "$name ($theme, exit $code)" "$dir/log.txt"
  fi
  echo "$out/$name-$theme.png"
}

# sheet NAME THEME FILE: shows a test sheet of tests/nv4App/screens/ with
# the QML test runner on the virtual display and takes its picture.
sheet() {
  local name="$1" theme="$2" file="$3"
  wanted "$name" || return 0
  local dir="$work/$name-$theme"
  settings_for "$theme" "$dir/config"
  start_xvfb
  (cd "$work" && QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$dir/config" NV_SCREEN_SHOT="$out/$name-$theme.png" \
    NV_SCREEN_NAME="$name" "$build/tests/tst_qml" -input "$root/tests/nv4App/screens/$file" \
    >"$dir.log" 2>&1) || fail "$name ($theme)" "$dir.log"
  if reported "$dir.log"; then
    fail "$name ($theme): sanitizer report" "$dir.log"
  fi
  stop_xvfb
  echo "$out/$name-$theme.png"
}

for theme in dark light; do
  # The window as it opens.
  program start "$theme"
  # The UI kit.
  sheet kit "$theme" tst_kit.qml
  for dialog in status-error status-success shift-closed help; do
    sheet "$dialog" "$theme" tst_dialog.qml
  done
  # The kitchen cards over the seeded test kitchen.
  for cards in cards-columns cards-dishes cards-orders; do
    sheet "$cards" "$theme" tst_cards.qml
  done
  # The kitchen pages in the program's window, worked by its hot keys.
  # A busy evening: three- and four-digit counts, in Russian and English.
  for kitchen in kitchen-departments kitchen-dishes kitchen-orders kitchen-menu kitchen-connect \
                 kitchen-shift-closed kitchen-hundreds kitchen-hundreds-en kitchen-thousands \
                 kitchen-thousands-en kitchen-hints-en; do
    sheet "$kitchen" "$theme" tst_kitchen.qml
  done
  # The settings page over the kitchen: its sections and the support dialog.
  for settings in settings-start settings-theme settings-language-en settings-terminals settings-search \
                  settings-support; do
    sheet "$settings" "$theme" tst_settings.qml
  done
  # Its register and printer sections, over the tests' fake register and a
  # printer on a TCP sink.
  for devices in settings-kkt settings-kkt-diagnostics settings-kkt-journal settings-kkt-journal-states \
                 settings-kkt-journal-states-en settings-printers settings-editor \
                 settings-editor-combo settings-remove settings-kkt-en settings-kkt-editor-en \
                 settings-printer-editor-en; do
    sheet "$devices" "$theme" tst_settingsdevices.qml
  done
  # A dish's technological card.
  for recipe in recipe-monogram recipe-picture; do
    sheet "$recipe" "$theme" tst_recipe.qml
  done
  # The support dialog: details, the removal's countdown and its end.
  for support in support-info support-countdown support-ready; do
    sheet "$support" "$theme" tst_support.qml
  done
  # The hidden service menu: a wrong code, the lock, the settings.
  for service in service-code-error service-locked service-settings; do
    sheet "$service" "$theme" tst_servicemenu.qml
  done
  # The login road: domain login, language panel, loading, PIN.
  for login in login-empty login-error login-status login-help login-language login-english loading \
               pin-empty pin-digits pin-wrong; do
    sheet "$login" "$theme" tst_login.qml
  done
  # Text entry, and the keyboard dialog over it.
  for entry in text-entry keyboard-ru keyboard-en-shift keyboard-symbols keyboard-digits; do
    sheet "$entry" "$theme" tst_textentry.qml
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures picture(s) failed" >&2
  exit 1
fi
