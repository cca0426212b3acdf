# Sourced by the window benchmarks: a scratch folder and a virtual X server of their own, both gone when
# the script ends, with the program the script starts (its pid in APP_PID). Afterwards DISPLAY names the
# server and XDG_CONFIG_HOME and XDG_DATA_HOME point into SCRATCH; two helpers follow at the end.
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }
SCRATCH=$(mktemp -d)
XVFB_PID=
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT INT TERM

# The server picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$SCRATCH/display" >"$SCRATCH/xvfb.log" 2>&1 &
XVFB_PID=$!
i=0
while ! grep -q . "$SCRATCH/display" 2>/dev/null; do
  i=$((i + 1)); [ $i -gt 200 ] && { echo "Xvfb did not start" >&2; cat "$SCRATCH/xvfb.log" >&2; exit 2; }
  sleep 0.05
done
sleep 0.1
export DISPLAY=":$(head -n1 "$SCRATCH/display")" XDG_CONFIG_HOME="$SCRATCH/config" XDG_DATA_HOME="$SCRATCH/data"

# Waits (up to 10 s) until the program's frame report (LUMIROAD_REPORT_FIRST_FRAME) names its first
# graphics frame; otherwise shows its error output and ends the script.
wait_first_graphics_frame() {
  i=0
  while ! grep -q first-graphics-frame "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 200 ] && { echo "no frame from the program:" >&2; cat "$2" >&2; exit 2; }
    sleep 0.05
  done
}

# CPU time of all of a process's threads, in nanoseconds.
cpu_ns() {
  total=0
  for t in /proc/"$1"/task/*/schedstat; do total=$((total + $(cut -d' ' -f1 "$t"))); done
  echo "$total"
}
