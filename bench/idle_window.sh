#!/bin/sh
# The cost of the window while the launcher sits idle with its clock running: the CPU share of one
# core over 10 s, the peak memory, the context switches (wake-ups), and the time from exec to the first
# presented frame; side by side with the same program polling without ever sleeping (LUMIROAD_BUSY_POLL=1).
#
#   bench/idle_window.sh [path/to/lumiroad] [seconds]
#
# Runs under its own Xvfb (needs Xvfb); the built-in drives are copied into a scratch data directory.
# Idle spans longer than 25 s need xdotool: the pointer is nudged by a pixel every 20 s, so that the
# screen saver (30 idle seconds) stays away and what is measured is the launcher idling.
# Targets: idle CPU <= 0.1 %, peak memory <= 32 MiB, first frame <= 150 ms.
set -eu

BINARY=${1:-build/lumiroad}
SECONDS_IDLE=${2:-10}
[ -x "$BINARY" ] || { echo "no binary at $BINARY (build first, or pass its path)" >&2; exit 2; }
if [ "$SECONDS_IDLE" -gt 25 ] && ! command -v xdotool >/dev/null; then
  echo "xdotool is not installed (needed for idle spans over 25 s)" >&2
  exit 2
fi
. "$(dirname "$0")/xvfb.sh"

switches() {
  v=$(awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/status)
  n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' /proc/"$1"/status)
  echo $((v + n))
}

# Prints: idle-cpu-% peak-KiB wakeups-per-s first-frame-ms first-graphics-ms threads main-screen-ms
# (the first frame that shows the painted main screen)
measure() {
  report="$SCRATCH/frames.$1"
  rm -f "$report"
  start_us=$(date +%s%6N)
  env LUMIROAD_BUSY_POLL="$2" LUMIROAD_REPORT_FIRST_FRAME="$report" "$BINARY" >/dev/null 2>"$SCRATCH/err.$1" &
  APP_PID=$!
  wait_first_graphics_frame "$report" "$SCRATCH/err.$1"
  window=
  if [ "$SECONDS_IDLE" -gt 25 ]; then
    window=$(xdotool search --name Lumiroad | head -n1)
    xdotool mousemove --window "$window" 318 2
  fi
  sleep 2  # let the start-up settle
  c0=$(cpu_ns "$APP_PID"); s0=$(switches "$APP_PID"); t0=$(date +%s%N)
  left=$SECONDS_IDLE
  step=1
  while [ "$left" -gt 0 ]; do
    if [ -z "$window" ] || [ "$left" -le 20 ]; then
      sleep "$left"
      break
    fi
    sleep 20
    left=$((left - 20))
    xdotool mousemove_relative -- "$step" 0
    step=$((-step))
  done
  c1=$(cpu_ns "$APP_PID"); s1=$(switches "$APP_PID"); t1=$(date +%s%N)
  hwm=$(awk '/^VmHWM/ {print $2}' /proc/"$APP_PID"/status)
  threads=$(awk '/^Threads/ {print $2}' /proc/"$APP_PID"/status)
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=
  first=$(awk '$1 == "first-frame" {print $2}' "$report")
  graphics=$(awk '$1 == "first-graphics-frame" {print $2}' "$report")
  main=$(awk '$1 == "main-screen-frame" {print $2}' "$report")
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hwm="$hwm" \
      -v start="$start_us" -v first="$first" -v graphics="$graphics" -v threads="$threads" -v main="$main" 'BEGIN {
    printf "%.3f %d %.1f %.1f %.1f %d %.1f\n", (c1 - c0) * 100 / (t1 - t0), hwm, (s1 - s0) * 1e9 / (t1 - t0),
           (first - start) / 1000, (graphics - start) / 1000, threads, (main - start) / 1000 }'
}

"$BINARY" --help >/dev/null
IDLE=$(measure idle 0)
BUSY=$(measure busy 1)

printf '%-32s %14s %14s %s\n' "lumiroad window, ${SECONDS_IDLE} s idle" "sleeping poll" "busy poll" "target"
row() { printf '%-32s %14s %14s %s\n' "$1" "$(echo "$IDLE" | cut -d' ' -f"$2")" "$(echo "$BUSY" | cut -d' ' -f"$2")" "$3"; }
row "CPU share of one core (%)" 1 "<= 0.1"
row "peak memory VmHWM (KiB)" 2 "<= 32768"
row "context switches per second" 3 ""
row "exec to first frame (ms)" 4 "<= 150"
row "exec to first graphics frame (ms)" 5 ""
row "threads" 6 ""
row "exec to painted main screen (ms)" 7 "<= 150"
