#!/bin/sh
# A generated shelf of N cover discs for the shelf benchmarks (bench/shelf_scan.sh): ISO images and,
# every fourth, a BIN/CUE of one (its data track in raw 2352-byte frames), each with 5 to 60 program
# folders of a program and a FILE_ID.DIZ, under volume labels HEFT0001 and on. Made with xorriso, six at
# a time; a shelf made before (its stamp file) is kept.
#
#   sh bench/make_shelf.sh N FOLDER
set -eu
n=$1
dir=$2
[ -f "$dir/.made-$n" ] && exit 0
command -v xorriso >/dev/null || { echo "xorriso is not installed" >&2; exit 2; }
rm -rf "$dir"
mkdir -p "$dir"
python3 - "$n" "$dir" <<'PY'
import concurrent.futures, os, shutil, subprocess, sys, tempfile
count, shelf = int(sys.argv[1]), sys.argv[2]
words = "Spiel Grafik Sound Level Monster Maus Tastatur Joystick Demo Vollversion Abenteuer Strategie".split()

def mz(size, seed):
    head = b"MZ" + bytes(62)
    body = bytes((seed * 31 + k * 7) & 0xFF for k in range(size - len(head)))
    return head + body

def bincue(iso, bin_path, cue_path):
    data = open(iso, "rb").read()
    with open(bin_path, "wb") as out:
        for block in range(len(data) // 2048):
            lba = block + 150
            m, s, f = lba // 4500, (lba // 75) % 60, lba % 75
            bcd = lambda v: ((v // 10) << 4) | (v % 10)
            out.write(b"\x00" + b"\xff" * 10 + b"\x00" + bytes([bcd(m), bcd(s), bcd(f), 1]))
            out.write(data[block * 2048:(block + 1) * 2048])
            out.write(bytes(288))
    open(cue_path, "w").write('FILE "%s" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n'
                              % os.path.basename(bin_path))

def make(i):
    label = "HEFT%04d" % i
    folders = 5 + (i * 7919) % 56
    with tempfile.TemporaryDirectory() as tree:
        for k in range(folders):
            name = "P%03d_%03d" % (i % 1000, k)
            os.makedirs(os.path.join(tree, "SPIELE", name))
            open(os.path.join(tree, "SPIELE", name, name + ".EXE"), "wb").write(mz(2048 + (k * 997) % 6144, i + k))
            diz = ["Programm %d-%d" % (i, k)] + [" ".join(words[(i + k + d + w) % len(words)] for w in range(5))
                                                  for d in range(6)]
            open(os.path.join(tree, "SPIELE", name, "FILE_ID.DIZ"), "w").write("\r\n".join(diz) + "\r\n")
        iso = os.path.join(shelf, "heft%04d.iso" % i)
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", label, "-o", iso, tree], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if i % 4 == 0:
        bincue(iso, iso[:-4] + ".bin", iso[:-4] + ".cue")
        os.remove(iso)

with concurrent.futures.ThreadPoolExecutor(6) as pool:
    list(pool.map(make, range(1, count + 1)))
PY
touch "$dir/.made-$n"
