#!/bin/sh
# `lumiroad find` and `lumiroad maps` over a shelf of 1,500 generated maps of 50 entries with their disc
# index, each against its yardstick measured in the same rounds: find against `grep -ri` of the same
# text in the MAPS folder, maps against `cat` of every map and of the index. Each figure is the best of
# seven whole commands, the commands taken in turns, the files in the page cache.
#
#   sh bench/find_maps.sh [LUMIROAD] [MAPS]     (defaults build/release/lumiroad and 1500)
#
# Prints the times, the ratios and their targets (at most 2 each); exit status 1 when one misses.
set -eu
lumiroad=${1:-build/release/lumiroad}
count=${2:-1500}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/MAPS" "$dir/TEMPORY" "$dir/discs"
python3 - "$dir" "$count" <<'PY'
import sys
root, count = sys.argv[1], int(sys.argv[2])
sep = bytes([0xDB, 0xB2, 0xB1, 0xB0, 0x20, 0xB0, 0xB1, 0xB2]) * 10
words = "Spiel Grafik Sound Level Monster Maus Tastatur Joystick Demo Vollversion Abenteuer Strategie".split()
index = []
for m in range(count):
    lines = [("Heft %d" % m).encode(), sep]
    for e in range(1, 51):
        lines += [("Programm %d-%d" % (m, e)).encode(), ("CD %d" % m).encode(), b"Spiel", b"DOS", b"***",
                  ("D:\\SPIELE\\P%d\\P%d.EXE" % (e, e)).encode(), b"----------Beschreibung----------"]
        for d in range(10):
            text = " ".join(words[(m + e + d + k) % len(words)] for k in range(5))
            lines.append(text.encode()[:39])
        if m == 612 and e == 37:
            lines.append("F\x81r die ganze Familie.".encode("latin-1"))
        lines += [b"----------Batch----------", b"D:", ("CD \\SPIELE\\P%d" % e).encode(), ("CALL P%d.EXE" % e).encode(), sep]
    open("%s/MAPS/H%04d.MAP" % (root, m), "wb").write(b"\r\n".join(lines) + b"\r\n")
    # Every map's disc in the index, with the check files of its entries; every tenth image is gone.
    image = "%s/discs/h%04d.iso" % (root, m)
    if m % 10:
        open(image, "wb").write(b"disc")
    index.append("disc\tH%04d\tD\tfp%04d\t4\tHEFT %d\t%s\n" % (m, m, m, image))
    for e in range(1, 51):
        index.append("file\tH%04d\tfp%04d\t\\SPIELE\\P%d\\P%d.EXE\n" % (m, m, e, e))
open("%s/MAPS/.discs" % root, "w").write("".join(index))
PY
cat "$dir"/MAPS/*.MAP "$dir/MAPS/.discs" >/dev/null
found=$("$lumiroad" find 'für die ganze' --launcher "$dir" --csv)
[ "$found" = "$(printf 'map,entry,name,medium\nH0612,37,Programm 612-37,CD 612')" ] || {
  echo "find found the wrong entries: $found" >&2
  exit 1
}
listed=$("$lumiroad" maps --launcher "$dir" | wc -l)
[ "$listed" -eq "$count" ] || {
  echo "maps listed $listed maps of $count" >&2
  exit 1
}
# The text as grep sees it in the maps: CP437 bytes.
pattern=$(printf 'f\201r die ganze')
us() {
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $((($(date +%s%N) - t0) / 1000))
}
min() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
find_us= grep_us= maps_us= cat_us=
for _ in 1 2 3 4 5 6 7; do
  find_us=$(min "$find_us" "$(us "$lumiroad" find 'für die ganze' --launcher "$dir")")
  grep_us=$(min "$grep_us" "$(us grep -ri -- "$pattern" "$dir/MAPS")")
  maps_us=$(min "$maps_us" "$(us "$lumiroad" maps --launcher "$dir")")
  cat_us=$(min "$cat_us" "$(us sh -c "cat '$dir'/MAPS/*.MAP '$dir/MAPS/.discs'")")
done
bytes=$(cat "$dir"/MAPS/*.MAP | wc -c)
awk -v n="$count" -v f="$find_us" -v g="$grep_us" -v m="$maps_us" -v c="$cat_us" -v b="$bytes" 'BEGIN {
  printf "%d maps, 50 entries each, %.1f MiB\n", n, b / 1048576
  printf "find_ms %.1f\ngrep_ms %.1f\nfind_ratio %.3f\n", f / 1000, g / 1000, f / g
  printf "maps_ms %.1f\ncat_ms %.1f\nmaps_ratio %.3f\n", m / 1000, c / 1000, m / c
  exit (f / g <= 2 && m / c <= 2) ? 0 : 1 }'
