#!/usr/bin/env bash
# Browser mode in Chromium, inside network namespaces of this test's own:
# the program and the browser on one side, simulated cameras on two links
# and a routed network. The overview's checks, the dialogs', the settings',
# then the page's look (audit, focus ring, small windows).
#   run-browser-mode.sh WEB_PROGRAM CAMSIM OUTPUT_DIR
set -euo pipefail
web=$1 camsim=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root for network namespaces"; exit 77; fi
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIP: Chromium or playwright-core missing (scripts/setup installs them)"; exit 77
fi
. "$here/lab.sh"
lab_up "$camsim" "$out"
ip netns exec "$LAB_NS" node "$here/browserMode.mjs" "$web" "$here/lab/settings.json" "$out"
ip netns exec "$LAB_NS" node "$here/dialogs.mjs" "$web" "$here/lab/settings.json" "$out"
ip netns exec "$LAB_NS" node "$here/settingsFlows.mjs" "$web" "$here/lab/settings.json" "$out"
ip netns exec "$LAB_NS" node "$here/pageLook.mjs" "$web" "$here/lab/settings.json" "$out"
