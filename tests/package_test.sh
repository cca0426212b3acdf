#!/usr/bin/env bash
# The Debian package of a build, made by cpack from the build as it is: it holds what an installation
# needs, declares its dependencies, its desktop entry and metadata pass the validators, and the program
# unpacked from it boots its built-in drives from the template beside itself.
# Usage: package_test.sh CPACK BUILD-DIR
set -euo pipefail
cpack=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack failed"; }
deb=$(ls "$out"/deb/lumiroad_*.deb)

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/bin/lumiroad usr/share/applications/lumiroad.desktop \
         usr/share/metainfo/org.lumiroad.lumiroad.metainfo.xml usr/share/man/man1/lumiroad.1.gz \
         usr/share/doc/lumiroad/copyright usr/share/doc/lumiroad/README.md \
         usr/share/lumiroad/demo/C/LUMIROAD.EXE usr/share/lumiroad/demo/C/MAPS/DEMO.MAP \
         usr/share/lumiroad/demo/C/TEMPORY/ usr/share/lumiroad/demo/D/STERNE/STERNE.BAT \
         usr/share/lumiroad/demo/L/LC/LC.EXE; do
  grep -qxF "./$f" <<<"$files" || fail "no $f"
done
for size in 16 32 48 64 128 256; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/lumiroad.png" <<<"$files" || fail "no ${size}px icon"
done
grep -q 'make_.*\.py$' <<<"$files" && fail "the demo's generators are installed"
grep -qv '^\./usr/' <<<"$files" && fail "files outside /usr: $(grep -v '^\./usr/' <<<"$files" | head -3)"

depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2 libpng libcdio libiso9660 console-data; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "dosbox, wine, wine32" ] || fail "DOSBox and Wine are not recommended"

root=$out/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/lumiroad.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.lumiroad.lumiroad.metainfo.xml" \
  >"$out/appstream.log" 2>&1 || { cat "$out/appstream.log"; fail "AppStream metadata"; }
gzip -t "$root/usr/share/man/man1/lumiroad.1.gz" || fail "man page"
# The licence, GPL-3.0-or-later (libcdio and libiso9660 are linked), wherever the package states one.
grep -qx 'License: GPL-3.0-or-later' "$root/usr/share/doc/lumiroad/copyright" || fail "copyright names no licence"
grep -qF '<project_license>GPL-3.0-or-later</project_license>' \
  "$root/usr/share/metainfo/org.lumiroad.lumiroad.metainfo.xml" || fail "AppStream names no licence"
zgrep -q 'GPL-3.0-or-later' "$root/usr/share/man/man1/lumiroad.1.gz" || fail "the man page names no licence"

# Unpacked anywhere, the program takes the template beside it, not the source tree's.
export XDG_DATA_HOME=$out/data XDG_CONFIG_HOME=$out/config
"$root/usr/bin/lumiroad" --help | grep -qF "$root/usr/share/lumiroad/demo" || fail "--help names another template"
"$root/usr/bin/lumiroad" --headless >"$out/run.log" 2>&1 || { cat "$out/run.log"; fail "the unpacked program did not boot"; }
[ -f "$out/data/lumiroad/C/MAPS/DEMO.MAP" ] || fail "the built-in drives were not copied from the package"
[ -x "$out/data/lumiroad/L/LC/LC.EXE" ] || fail "the built-in host program lost its run bit"
echo "package: $(basename "$deb") holds $(wc -l <<<"$files") entries"
