#!/usr/bin/env bash
# The 32-bit program as the archive holds it starts on Windows XP (tests/build/windows_xp_test.py).
# Usage: archive_xp_test.sh OBJDUMP WORK   (WORK: archives_test.sh's, with the release)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
objdump=$1
work=$(realpath -m "$2")
[ -f "$work/release.env" ] || { echo "FAILED: no release in $work"; exit 1; }
source "$work/release.env"   # version, commit, dirty, name
exe=$work/xp/GLKelvane.exe
mkdir -p "$work/xp"
python3 - "$work/dist/$name-win32.zip" "GLKelvane-$version-win32/GLKelvane.exe" "$exe" <<'PY' ||
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[3], "wb") as f:
    f.write(z.read(sys.argv[2]))
PY
  { echo "FAILED: no 32-bit program in the archive"; exit 1; }
python3 "$here/../build/windows_xp_test.py" "$objdump" "$exe" "$here/../build/xp_imports.txt"
