#!/bin/sh
# The program without a display: it logs its configuration, shows its window headless (the key window's picture
# written with --screenshot, at the main screen's 375 x 667, or ORVIX_WINDOW_SIZE) and ends with status 0 on SIGTERM, which it logs.
#   headless-window.sh ORVIX WORK-DIRECTORY [orvix options...]
set -eu
orvix="$1"; work="$2"; shift 2
rm -rf "$work"; mkdir -p "$work/data"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$work/data" \
  "$orvix" --screenshot "$work/window.png" "$@" >"$work/orvix.log" 2>&1 &
pid=$!
tries=0
until [ -s "$work/window.png" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
    cat "$work/orvix.log"; echo "FAIL: no picture of the window"; kill "$pid" 2>/dev/null || true; exit 1
  fi
  sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
cat "$work/orvix.log"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after SIGTERM"; exit 1; }
grep -q "INFO Showing the window headless" "$work/orvix.log" || { echo "FAIL: not headless"; exit 1; }
grep -q "INFO Showing startup screen..." "$work/orvix.log" || { echo "FAIL: no start-up screen"; exit 1; }
# The signal's ending is logged as a closed window's is, in the program's one format.
grep -q "^[0-9-]* [0-9:.]* INFO SIGTERM was received: the application terminates" "$work/orvix.log" ||
  { echo "FAIL: the ending on SIGTERM was not logged"; exit 1; }
# The PNG header's width and height (big-endian words at bytes 16 and 20).
size=$(od -An -tu1 -j16 -N8 "$work/window.png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
[ "$size" = "${ORVIX_WINDOW_SIZE:-375x667}" ] || { echo "FAIL: the picture is $size"; exit 1; }
echo "headless window: $size, ended on SIGTERM"
