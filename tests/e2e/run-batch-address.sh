#!/usr/bin/env bash
# "Assign addresses" against simulated cameras, in network namespaces of this
# test's own: the manager's side ($ns_m) and, on one link (a bridge in
# $ns_c), COUNT simulated cameras that all start on the factory address
# 10.65.0.90 and a host ($ns_h) holding 10.65.0.12, an address of the range
# the batch hands out.
#   run-batch-address.sh WEB_PROGRAM CAMSIM OUTPUT_DIR [COUNT [bench]]
# With "bench" it runs the batch once and prints its wall time.
set -euo pipefail
web=$1 camsim=$2 out=$3 count=${4:-10} mode=${5:-check}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root for network namespaces"; exit 77; fi
if [ ! -x /usr/bin/chromium ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIP: Chromium or playwright-core missing (scripts/setup installs them)"; exit 77
fi
ns_m=vvb$$m ns_c=vvb$$c ns_h=vvb$$h
pids=()
down() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "$ns_m" "$ns_c" "$ns_h"; do ip netns del "$ns" 2>/dev/null || true; done
}
trap down EXIT
mkdir -p "$out"
for ns in "$ns_m" "$ns_c" "$ns_h"; do ip netns add "$ns"; ip -n "$ns" link set lo up; done
ip -n "$ns_c" link add br0 type bridge
ip link add m1 netns "$ns_m" type veth peer name c1 netns "$ns_c"
ip link add h1 netns "$ns_h" type veth peer name ch netns "$ns_c"
ip -n "$ns_c" link set c1 master br0
ip -n "$ns_c" link set ch master br0
for l in br0 c1 ch; do ip -n "$ns_c" link set "$l" up; done
ip -n "$ns_c" addr add 10.65.0.2/24 dev br0
ip -n "$ns_m" addr add 10.65.0.1/24 dev m1
ip -n "$ns_m" link set m1 up
ip -n "$ns_h" addr add 10.65.0.12/24 dev h1
ip -n "$ns_h" link set h1 up

# The cameras' list: one factory address for all.
config=$out/batch-cameras.json
{
  echo '{"password": "secret", "lockoutAttempts": 3, "lockoutSeconds": 300, "cameras": ['
  for i in $(seq 1 "$count"); do
    printf '  {"ip": "10.65.0.90", "netmask": "255.255.255.0", "serial": "VB%06d", "uniqueId": "UID-VB%06d", "model": "TKL-4000", "type": "Dome", "name": "Fresh %02d", "location": "Box", "firmware": "3.2.1"}%s\n' \
      "$i" "$i" "$i" "$([ "$i" = "$count" ] || echo ,)"
  done
  echo ']}'
} >"$config"
ip netns exec "$ns_c" "$camsim" --config "$config" --assign-addresses br0 --no-http >"$out/camsim-batch.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'velvo-camsim ready' "$out/camsim-batch.log" && break; sleep 0.1; done
grep -q 'velvo-camsim ready' "$out/camsim-batch.log" || { echo "camsim did not start:"; cat "$out/camsim-batch.log"; exit 1; }

ip netns exec "$ns_m" node "$here/batchAddress.mjs" "$web" "$here/lab/batch-settings.json" "$out" "$count" "$mode"
