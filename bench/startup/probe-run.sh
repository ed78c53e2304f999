#!/usr/bin/env bash
# Start-up benchmark: from starting the program to the first camera card
# painted, with 100 simulated cameras one link away, in browser mode (Debian's
# Chromium, already running, opens the printed address) and in the window
# (WebKitGTK on Xvfb); then the window's whole memory after a minute, its web
# view's processes included. Each start is a first start (no settings file)
# and then a second one (the file the first left, with its cameras).
#   run.sh WEB DESKTOP CAMSIM       (root: network namespaces)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(readlink -f "$1") desktop=$(readlink -f "$2") camsim=$(readlink -f "$3")
if [ "$(id -u)" -ne 0 ] || ! command -v Xvfb >/dev/null || [ ! -x /usr/bin/chromium ]; then
  echo "start-up benchmark: needs root, Xvfb and Chromium (scripts/setup installs them); skipped"
  exit 0
fi
work=$(mktemp -d)
ns=vvs$$m camns=vvs$$c
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  ip netns del "$camns" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
}
trap cleanup EXIT
ip netns add "$ns"
ip netns add "$camns"
ip -n "$ns" link set lo up
ip -n "$camns" link set lo up
ip link add m1 netns "$ns" type veth peer name c1 netns "$camns"
ip -n "$ns" addr add 10.67.1.1/24 dev m1
ip -n "$camns" addr add 10.67.1.2/24 dev c1
ip -n "$ns" link set m1 up
ip -n "$camns" link set c1 up
ip netns exec "$camns" "$camsim" --count 100 --first-ip 10.67.1.10 --assign-addresses c1 >"$work/camsim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'velvo-camsim ready' "$work/camsim.log" && break; sleep 0.1; done

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^[0-9]' "$work/display" && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
ip netns exec "$ns" node --experimental-websocket --no-warnings "$here/probe.mjs" "$web" "$desktop" "$work"
