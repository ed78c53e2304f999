#!/usr/bin/env bash
# Browser mode in Chromium, inside network namespaces of this test's own:
# the program and the browser on one side, simulated cameras on the other.
#   run-browser-mode.sh WEB_PROGRAM CAMSIM OUTPUT_DIR
set -euo pipefail
web=$1 camsim=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root for network namespaces"; exit 77; fi
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIP: Chromium or playwright-core missing (scripts/setup installs them)"; exit 77
fi
m=vve$$m c=vve$$c
mkdir -p "$out"; data=$(mktemp -d)
cleanup() {
  [ -n "${webpid:-}" ] && kill "$webpid" 2>/dev/null || true
  [ -n "${simpid:-}" ] && kill "$simpid" 2>/dev/null || true
  wait 2>/dev/null || true
  ip netns del "$m" 2>/dev/null || true
  ip netns del "$c" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
ip netns add "$m"; ip netns add "$c"
ip -n "$m" link set lo up; ip -n "$c" link set lo up
ip link add m1 netns "$m" type veth peer name c1 netns "$c"
ip -n "$m" addr add 10.64.1.1/24 dev m1; ip -n "$c" addr add 10.64.1.2/24 dev c1
ip -n "$m" link set m1 up; ip -n "$c" link set c1 up

ip netns exec "$c" "$camsim" --count 3 --first-ip 10.64.1.10 --assign-addresses c1 --no-http \
  > "$out/camsim.log" 2>&1 & simpid=$!
XDG_DATA_HOME=$data ip netns exec "$m" "$web" > "$out/web.log" 2>&1 & webpid=$!
for _ in $(seq 100); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*/#token=[0-9a-f]*' "$out/web.log" | head -1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "browser mode did not start"; cat "$out/web.log"; exit 1; }
ip netns exec "$m" node "$here/browserMode.mjs" "$url" "$out/browser-mode.png" 3
