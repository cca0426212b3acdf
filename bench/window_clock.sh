#!/bin/sh
# The window's clock and screen saver in real time, under its own Xvfb: after the last input (a move of
# the pointer into the window), the clock's pixels are read from screenshots every 0.5 s for 11 s and
# must show every second; the screen saver's band files must appear 30 to 33 s after that input; then
# the CPU share of one core that the star field costs, the program's own and the X server's, over
# SECONDS.
#
#   bench/window_clock.sh [path/to/lumiroad] [seconds]
#
# Prints "seconds drawn N of 11", "saver started after S s", "saver CPU (%) APP XSERVER". Needs Xvfb,
# xdotool and ImageMagick's import.
set -eu

BINARY=${1:-build/lumiroad}
SECONDS_SAVER=${2:-10}
[ -x "$BINARY" ] || { echo "no binary at $BINARY" >&2; exit 2; }
for tool in Xvfb xdotool import; do command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 2; }; done

. "$(dirname "$0")/xvfb.sh"

LUMIROAD_SAVER_EFFECT=stars LUMIROAD_REPORT_FIRST_FRAME="$SCRATCH/frames" "$BINARY" --scale 1 >/dev/null 2>"$SCRATCH/err" &
APP_PID=$!
wait_first_graphics_frame "$SCRATCH/frames" "$SCRATCH/err"
sleep 1
WINDOW=$(xdotool search --name Lumiroad | head -n1)
xdotool key --window "$WINDOW" Return  # the credits
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
TEMPORY="$XDG_DATA_HOME/lumiroad/C/TEMPORY"
rm -f "$TEMPORY"/SAVE00?.TMP
# The last input: the pointer into the window, away from every button.
xdotool mousemove --window "$WINDOW" 118 470
last_input=$(date +%s%N)

# The clock box (571..633 × 463..474 of the screen) every 0.5 s.
: >"$SCRATCH/clock"
n=0
while [ $n -lt 22 ]; do
  import -window root -crop "63x12+$((X + 571))+$((Y + 463))" rgb:- 2>/dev/null | md5sum | cut -c1-32 >>"$SCRATCH/clock"
  n=$((n + 1))
  sleep 0.5
done
drawn=$(uniq "$SCRATCH/clock" | wc -l)
echo "seconds drawn $drawn of 11"

i=0
while [ ! -f "$TEMPORY/SAVE005.TMP" ]; do
  i=$((i + 1)); [ $i -gt 600 ] && { echo "saver started after - s"; exit 1; }
  sleep 0.1
done
started=$(date +%s%N)
awk -v a="$last_input" -v b="$started" 'BEGIN { printf "saver started after %.1f s\n", (b - a) / 1e9 }'

sleep 2  # the bands written, the star field running
a0=$(cpu_ns "$APP_PID"); x0=$(cpu_ns "$XVFB_PID"); t0=$(date +%s%N)
sleep "$SECONDS_SAVER"
a1=$(cpu_ns "$APP_PID"); x1=$(cpu_ns "$XVFB_PID"); t1=$(date +%s%N)
awk -v a0="$a0" -v a1="$a1" -v x0="$x0" -v x1="$x1" -v t0="$t0" -v t1="$t1" \
  'BEGIN { printf "saver CPU (%%) %.3f %.3f\n", (a1 - a0) * 100 / (t1 - t0), (x1 - x0) * 100 / (t1 - t0) }'
