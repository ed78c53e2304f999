#!/usr/bin/env bash
# The page bench in a network namespace of its own (loopback only), where
# unshare allows it; else on the machine's loopback, which is all it uses.
#   run.sh [DIST_DIR [list|search|pictures ...]]   (every section by default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dist=${1:-$here/../../frontend/dist}
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/../../tests/e2e/node_modules/playwright-core" ]; then
  echo "page bench: Chromium or playwright-core missing (scripts/setup installs them); skipped"
  exit 0
fi
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  exec unshare --net sh -c 'ip link set lo up && exec node "$0" "$@"' "$here/pageBench.mjs" "$dist" "${@:2}"
fi
exec node "$here/pageBench.mjs" "$dist" "${@:2}"
