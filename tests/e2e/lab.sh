#!/usr/bin/env bash
# The browser checks' lab, in network namespaces of its own: the manager's
# side ($LAB_NS) with two links, simulated cameras on each (lab/cameras-*.json),
# and behind a third link a routed network (10.99.0.0/24) whose camera
# discovery cannot reach: it answers HTTP only, to be added by address
# (lab/cameras-routed.json). The manager's side has no address on that link,
# only the route, so the routed network is no interface of the manager's.
# Sourced by run-browser-mode.sh and scripts/screenshots:
#
#   lab_up CAMSIM OUTPUT_DIR     namespaces, links and cameras
#   lab_down                     (also on exit)
#
# The manager itself is started by the node scripts, inside $LAB_NS, so they
# can restart it.
lab_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LAB_NS=vvl$$m
lab_cams=(vvl$$a vvl$$b)
lab_routed=vvl$$r
lab_pids=()

lab_down() {
  for pid in "${lab_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "$LAB_NS" "${lab_cams[@]}" "$lab_routed"; do ip netns del "$ns" 2>/dev/null || true; done
}

lab_up() {
  # The simulator is a test tool: under the thread sanitizer its HTTP servers
  # report what happens inside Debian's uninstrumented cpp-httplib, and a
  # report must not end the cameras the program under test is checked
  # against. The program itself keeps the caller's options.
  lab_camsim_tsan="${TSAN_OPTIONS:+$TSAN_OPTIONS }halt_on_error=0 report_bugs=0"
  local camsim=$1 out=$2
  trap lab_down EXIT
  mkdir -p "$out"
  ip netns add "$LAB_NS"
  ip -n "$LAB_NS" link set lo up
  local i=0
  for ns in "${lab_cams[@]}"; do
    i=$((i + 1))
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip link add "m$i" netns "$LAB_NS" type veth peer name "c$i" netns "$ns"
    ip -n "$LAB_NS" addr add "10.64.$i.1/24" dev "m$i"
    ip -n "$ns" addr add "10.64.$i.2/24" dev "c$i"
    ip -n "$LAB_NS" link set "m$i" up
    ip -n "$ns" link set "c$i" up
    local config=$lab_here/lab/cameras-$([ $i = 1 ] && echo a || echo b).json
    ip netns exec "$ns" env TSAN_OPTIONS="$lab_camsim_tsan" "$camsim" --config "$config" --assign-addresses "c$i" \
      >"$out/camsim-$i.log" 2>&1 &
    lab_pids+=($!)
  done
  # The routed network: its camera's discovery socket listens on a port of
  # its own, so no broadcast finds it.
  ip netns add "$lab_routed"
  ip -n "$lab_routed" link set lo up
  ip link add m3 netns "$LAB_NS" type veth peer name c3 netns "$lab_routed"
  ip -n "$LAB_NS" link set m3 up
  ip -n "$lab_routed" link set c3 up
  ip -n "$LAB_NS" route add 10.99.0.0/24 dev m3
  ip -n "$lab_routed" route add default dev c3
  ip netns exec "$lab_routed" env TSAN_OPTIONS="$lab_camsim_tsan" "$camsim" --config "$lab_here/lab/cameras-routed.json" --assign-addresses c3 --udp-port 0 \
    >"$out/camsim-routed.log" 2>&1 &
  lab_pids+=($!)
  for log in "$out"/camsim-*.log; do
    for _ in $(seq 100); do grep -q 'velvo-camsim ready' "$log" && break; sleep 0.1; done
    grep -q 'velvo-camsim ready' "$log" || { echo "camsim did not start:"; cat "$log"; return 1; }
  done
}
