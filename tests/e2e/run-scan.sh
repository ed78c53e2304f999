#!/usr/bin/env bash
# Scan ranges and address conflicts in Chromium: the browser checks' lab with
# its scan parts (a network behind a router, a camera at another's address),
# then scanRanges.mjs.
#   run-scan.sh WEB_PROGRAM CAMSIM OUTPUT_DIR
set -euo pipefail
web=$1 camsim=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root for network namespaces"; exit 77; fi
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIP: Chromium or playwright-core missing (scripts/setup installs them)"; exit 77
fi
. "$here/lab.sh"
lab_up "$camsim" "$out"
lab_scan_up "$camsim" "$out"
ip netns exec "$LAB_NS" node "$here/scanRanges.mjs" "$web" "$here/lab/settings.json" "$out"
