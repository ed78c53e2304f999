#!/usr/bin/env bash
# The Windows build's browser mode (velvo-device-manager-web.exe) under wine,
# in the browser checks' lab (lab.sh): the program and Chromium in the
# manager's namespace, the simulated cameras (the Linux velvo-camsim) in
# theirs. Run by make windows-check after the unit tests.
#   run-windows-browser-mode.sh PROGRAM.exe CAMSIM OUTPUT_DIR
set -euo pipefail
exe=$(realpath "$1") camsim=$(realpath "$2") out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}"
if [ "$(id -u)" -ne 0 ]; then echo "run-windows-browser-mode: needs root for network namespaces" >&2; exit 1; fi
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "run-windows-browser-mode: Chromium or playwright-core missing (scripts/setup installs them)" >&2; exit 1
fi
started=$(date +%s)
. "$here/lab.sh"
# Wine makes a program's sockets in its server, and the server's network is
# the one it was started in: the prefix's server must not be running outside
# the lab, and is started inside it before the program.
wineserver -k 2>/dev/null || true
wineserver -w
lab_up "$camsim" "$out"
trap 'wineserver -k 2>/dev/null || true; lab_down' EXIT
ip netns exec "$LAB_NS" env WINEDEBUG=-all wineserver -p
if [ ! -f "$WINEPREFIX/system.reg" ]; then ip netns exec "$LAB_NS" "$root/cmake/wine-run" cmd /c exit; fi
ip netns exec "$LAB_NS" node "$here/windowsBrowserMode.mjs" "$WINEPREFIX" "$exe" "$here/lab/settings.json" "$out"
echo "windows end to end: $(($(date +%s) - started)) s in all"
