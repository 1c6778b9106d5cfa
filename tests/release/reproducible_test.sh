#!/usr/bin/env bash
# The release is reproducible: a second release of the same tree, in another folder (another
# path and length), later, in another time zone, locale and umask, gives archives identical to
# the first's byte for byte. On a difference it names the files in the archives that differ.
# Usage: reproducible_test.sh SOURCE WORK   (WORK: archives_test.sh's, with the first release)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source_dir=$(realpath "$1")
work=$(realpath -m "$2")
first=$work/dist
[ -f "$first/SHA256SUMS" ] || { echo "FAILED: no first release in $first"; exit 1; }
# The second release goes with the test however it ends (ctest kills a timed-out test outright).
source "$here/../../scripts/wine-env.sh"
guard_begin
second=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-second-release.XXXXXX")
guard_remove "$second"
tree=$second/another/checkout-of-glk

make_tree "$source_dir" "$tree" || { echo "FAILED: cannot make a checkout in $tree"; exit 1; }
# Later: a date taken from the clock would land in another two-second slot of a zip's time.
while [ $(($(date +%s) - $(stat -c %Y "$first/SHA256SUMS"))) -lt 3 ]; do sleep 1; done
note "releasing again in $tree"
if ! (umask 077 && TZ=Asia/Tokyo LANG=ja_JP.UTF-8 LC_ALL= "$tree/scripts/release.sh" \
        --out "$second/dist") >"$second/release.log" 2>&1; then
  cat "$second/release.log"
  echo "FAILED: the second scripts/release.sh"
  exit 1
fi
cat "$second/release.log"
echo "first:"
sed 's/^/  /' "$first/SHA256SUMS"
echo "second:"
sed 's/^/  /' "$second/dist/SHA256SUMS"
check "both releases have the same checksums" cmp -s "$first/SHA256SUMS" "$second/dist/SHA256SUMS"
for zip in "$first"/*.zip; do
  other=$second/dist/$(basename "$zip")
  if [ ! -f "$other" ]; then
    fail "the second release has no $(basename "$zip")"
    continue
  fi
  cmp -s "$zip" "$other" && continue
  # Which members differ, and how, to find what leaked into them.
  python3 - "$zip" "$other" <<'PY'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
for x, y in zip(a.infolist(), b.infolist()):
    if (x.filename, x.date_time, x.external_attr, x.CRC) != (y.filename, y.date_time, y.external_attr, y.CRC):
        print(f"  {x.filename}: {x.date_time} {x.external_attr:o} {x.CRC:08x} against "
              f"{y.filename}: {y.date_time} {y.external_attr:o} {y.CRC:08x}")
PY
done
verdict
