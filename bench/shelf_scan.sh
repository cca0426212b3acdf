#!/bin/sh
# The shelf at scale: `lumiroad scan FOLDER --all` of a generated shelf (bench/make_shelf.sh) against the
# floor of reading every directory of every image in one process, both cold (the images dropped from
# the page cache) and warm, the best of five each; the scan's estimates of the time left against the
# time that was left; a start of the launcher with the shelf in a changer against one without; and, when
# Xvfb is there, the window's painted main screen with and without the changer.
#
#   sh bench/shelf_scan.sh LUMIROAD READ_DIRECTORIES SHELF
#
# Prints "name value" lines: floor_cold_ms floor_warm_ms scan_cold_ms scan_warm_ms estimate_error_pct
# start_ms start_changer_ms window_ms window_changer_ms (the window rows empty without Xvfb).
set -eu
lumiroad=$1
floor=$2
shelf=$(cd "$3" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

# Drops the shelf's images from the page cache.
drop() {
  python3 - "$shelf" <<'PY'
import os, sys
for base, _, files in os.walk(sys.argv[1]):
    for f in files:
        fd = os.open(os.path.join(base, f), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}
now_us() { date +%s%6N; }
# A fresh launcher installation (the demo's drive C) to scan into, its maps on a memory file system so
# that neither side waits for the disk's syncs.
fresh() {
  rm -rf "$work/C"
  cp -r "$root/demo/C" "$work/C"
}
# The best time (µs) of five runs of "$@", cold when $1 is cold.
best5() {
  mode=$1
  shift
  b=
  for _ in 1 2 3 4 5; do
    [ "$mode" = cold ] && drop
    case $* in *" scan "*) fresh ;; esac
    t0=$(now_us)
    "$@" >/dev/null 2>&1
    t=$(($(now_us) - t0))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }

"$floor" "$shelf" >/dev/null
echo "floor_cold_ms $(ms "$(best5 cold "$floor" "$shelf")")"
echo "floor_warm_ms $(ms "$(best5 warm "$floor" "$shelf")")"
echo "scan_cold_ms $(ms "$(best5 cold "$lumiroad" scan "$shelf" --all --launcher "$work/C")")"
echo "scan_warm_ms $(ms "$(best5 warm "$lumiroad" scan "$shelf" --all --launcher "$work/C")")"

# The estimates: each progress line stamped when it came, against the time from then to the end; the
# largest error from the first tenth of the discs to the ninth (after it, what is left is too short to
# weigh an error by).
fresh
python3 - "$lumiroad" "$shelf" "$work/C" <<'PY'
import re, subprocess, sys, time
scan = subprocess.Popen([sys.argv[1], "scan", sys.argv[2], "--all", "--launcher", sys.argv[3]],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
lines = []
for line in iter(scan.stdout.readline, b""):
    lines.append((time.monotonic(), line.decode("utf-8", "replace")))
scan.wait()
end = time.monotonic()
worst = 0.0
for t, line in lines:
    m = re.match(r"\[(\d+)/(\d+)\].*\(about ([0-9.]+) s left\)", line)
    if not m:
        continue
    i, n, left = int(m.group(1)), int(m.group(2)), float(m.group(3))
    if i * 10 < n or i * 10 > 9 * n:
        continue
    real = end - t
    worst = max(worst, abs(left - real) / real * 100)
print("estimate_error_pct %.1f" % worst)
PY

# Starts: the installation with every disc's map, opening the map of the middle disc, its credits
# closed, to the end; the median of nine, without a changer (the demo's drive D) and with the shelf in one,
# taken in turns.
count=$(ls "$work"/C/MAPS/*.MAP | wc -l)
middle=$(ls "$work"/C/MAPS/HEFT*.MAP | sed -n "$((count / 2))p" | xargs basename | sed 's/\.MAP$//')
sed "s/^DEMO\r\$/$middle\r/" "$root/demo/C/LUMIROAD.INI" >"$work/C/LUMIROAD.INI"
cp "$work/C/LUMIROAD.INI" "$work/LUMIROAD.INI"
printf 'key Enter\n' >"$work/script"
start() {
  cp "$work/LUMIROAD.INI" "$work/C/LUMIROAD.INI"
  t0=$(now_us)
  "$lumiroad" --headless --drive "C=$work/C" --drive "$1" --script "$work/script" >/dev/null 2>&1
  echo $(($(now_us) - t0))
}
# The median of nine of each of two measurements `$1 A` and `$1 B`, taken in turns: "MEDIAN-A MEDIAN-B" in
# ms. The median, not the best: a start's first frame varies by some 15 ms with the X server's and SDL's
# own start, and the best of nine takes such a lucky start on one side only.
turns() {
  : >"$work/turns.a"
  : >"$work/turns.b"
  for _ in 1 2 3 4 5 6 7 8 9; do
    $1 "$2" >>"$work/turns.a"
    $1 "$3" >>"$work/turns.b"
  done
  echo "$(ms "$(sort -n "$work/turns.a" | sed -n 5p)") $(ms "$(sort -n "$work/turns.b" | sed -n 5p)")"
}
set -- $(turns start "D=$root/demo/D,cdrom" "D=$shelf,cdrom,changer")
echo "start_ms $1"
echo "start_changer_ms $2"

# The window: exec to the first frame that shows the painted main screen, the median of nine, in turns.
if ! command -v Xvfb >/dev/null; then
  echo "window_ms"
  echo "window_changer_ms"
  exit 0
fi
. "$root/bench/xvfb.sh"
window() {
  cp "$work/LUMIROAD.INI" "$work/C/LUMIROAD.INI"
  rm -f "$SCRATCH/frames"
  t0=$(now_us)
  LUMIROAD_REPORT_FIRST_FRAME="$SCRATCH/frames" "$lumiroad" --scale 1 --drive "C=$work/C" --drive "$1" \
    >/dev/null 2>"$SCRATCH/err" &
  APP_PID=$!
  i=0
  while ! grep -q main-screen-frame "$SCRATCH/frames" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 2000 ] && { echo "no main screen:" >&2; cat "$SCRATCH/err" >&2; exit 2; }
    sleep 0.005
  done
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=
  echo $(($(awk '$1 == "main-screen-frame" { print $2 }' "$SCRATCH/frames") - t0))
}
set -- $(turns window "D=$root/demo/D,cdrom" "D=$shelf,cdrom,changer")
echo "window_ms $1"
echo "window_changer_ms $2"
