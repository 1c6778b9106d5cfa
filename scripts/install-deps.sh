#!/usr/bin/env bash
# Installs what building, running and testing need, on Debian, as root (or through sudo).
set -uo pipefail
packages=(
  cmake ninja-build g++ g++-mingw-w64-x86-64 wine64 wine fonts-wine fonts-ipafont-gothic
  xvfb xauth x11-utils imagemagick xdotool qemu-user libgtest-dev libgmock-dev googletest
  libbenchmark-dev libgl-dev libglu1-mesa-dev libosmesa6-dev libgl1-mesa-dri python3
  python3-matplotlib nlohmann-json3-dev
  # The report's browser check: report.html in headless Chromium.
  chromium
  # The native Linux program: Xlib, and EGL with Mesa's driver for its offscreen drawing.
  libx11-dev libegl-dev libegl-mesa0
  # The 32-bit build: the i686 cross compiler, 32-bit Wine with the Mesa drivers its OpenGL
  # needs, and -m32 with the 32-bit libraries of the native tests and benchmarks.
  g++-mingw-w64-i686 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  g++-multilib libbenchmark-dev:i386 libgl-dev:i386 libglu1-mesa-dev:i386 libosmesa6-dev:i386
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "install-deps.sh: there is no sudo here; as root, run: apt-get install ${missing[*]}" >&2
    echo "install-deps.sh: (or run this command as root: su -c '$(realpath "$0")')" >&2
    exit 1
  fi
  sudo=sudo
fi
log=$(cd "$(dirname "$0")/.." && pwd)/build/logs/install-deps.log
mkdir -p "$(dirname "$log")"
echo "install-deps.sh: installing ${#missing[@]} Debian packages (a few minutes the first time;" \
  "log: $log): ${missing[*]}" >&2
# Another installation under way (apt's lock) is waited for, not failed on.
apt=(-o DPkg::Lock::Timeout=600 -q)
{
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get "${apt[@]}" update &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt[@]}" install -y --no-install-recommends \
      "${missing[@]}"
} >"$log" 2>&1 || {
  echo "install-deps.sh: the installation failed; the end of its log ($log):" >&2
  tail -n 15 "$log" >&2
  exit 1
}
echo "install-deps.sh: installed" >&2
