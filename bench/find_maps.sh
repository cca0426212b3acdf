#!/bin/sh
# `lumiroad find` over a shelf of 1,000 generated maps of 50 entries, against `cat` of every map measured
# in the same run: each the best of five whole commands, the files in the page cache.
#
#   sh bench/find_maps.sh [LUMIROAD]     (default build/release/lumiroad)
#
# Prints both times and their ratio; exit status 1 when find takes more than twice as long as cat.
set -eu
lumiroad=${1:-build/release/lumiroad}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/MAPS" "$dir/TEMPORY"
python3 - "$dir/MAPS" <<'PY'
import sys
sep = bytes([0xDB, 0xB2, 0xB1, 0xB0, 0x20, 0xB0, 0xB1, 0xB2]) * 10
words = "Spiel Grafik Sound Level Monster Maus Tastatur Joystick Demo Vollversion Abenteuer Strategie".split()
for m in range(1000):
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
    open("%s/H%04d.MAP" % (sys.argv[1], m), "wb").write(b"\r\n".join(lines) + b"\r\n")
PY
best() {
  b=
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t=$((($(date +%s%N) - t0) / 1000))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
cat "$dir"/MAPS/*.MAP >/dev/null
found=$("$lumiroad" find 'für die ganze' --launcher "$dir" --csv)
[ "$found" = "$(printf 'map,entry,name,medium\nH0612,37,Programm 612-37,CD 612')" ] || {
  echo "find found the wrong entries: $found" >&2
  exit 1
}
find_us=$(best "$lumiroad" find 'für die ganze' --launcher "$dir")
cat_us=$(best sh -c "cat '$dir'/MAPS/*.MAP")
bytes=$(cat "$dir"/MAPS/*.MAP | wc -c)
awk -v f="$find_us" -v c="$cat_us" -v b="$bytes" 'BEGIN {
  printf "1000 maps, 50 entries each, %.1f MiB\n", b / 1048576
  printf "lumiroad find      %8.1f ms\n", f / 1000
  printf "cat of every map   %8.1f ms\n", c / 1000
  printf "ratio              %8.2f  (target <= 2)\n", f / c
  exit (f / c <= 2) ? 0 : 1 }'
