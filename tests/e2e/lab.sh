#!/usr/bin/env bash
# The browser checks' lab, in network namespaces of its own: the manager's
# side ($LAB_NS) with two links, simulated cameras on each (lab/cameras-*.json),
# and behind a third link a routed network (10.99.0.0/24) whose camera
# discovery cannot reach: it answers HTTP only, to be added by address
# (lab/cameras-routed.json). The manager's side has no address on that link,
# only the route, so the routed network is no interface of the manager's.
# Sourced by run-browser-mode.sh, run-scan.sh and scripts/screenshots:
#
#   lab_up CAMSIM OUTPUT_DIR       namespaces, links and cameras
#   lab_scan_up CAMSIM OUTPUT_DIR  after lab_up, for the scan's check: a network
#                                  behind a router (lab/cameras-scan.json) and a
#                                  camera at a lab camera's address on a link of
#                                  its own (lab/cameras-conflict.json)
#   lab_down                       (also on exit)
#
# The manager itself is started by the node scripts, inside $LAB_NS, so they
# can restart it.
lab_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LAB_NS=vvl$$m
lab_cams=(vvl$$a vvl$$b)
lab_routed=vvl$$r
lab_extra=()
lab_pids=()

lab_down() {
  for pid in "${lab_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for ns in "$LAB_NS" "${lab_cams[@]}" "$lab_routed" "${lab_extra[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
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
  lab_wait_ready "$out"/camsim-*.log
}

lab_wait_ready() {
  for log in "$@"; do
    for _ in $(seq 100); do grep -q 'velvo-camsim ready' "$log" && break; sleep 0.1; done
    grep -q 'velvo-camsim ready' "$log" || { echo "camsim did not start:"; cat "$log"; return 1; }
  done
}

# 10.98.0.0/24 lies two hops away: the manager's side routes it to a router
# namespace, which forwards to the cameras' namespace. No broadcast crosses
# the router, and the cameras' namespace forwards nothing, so an address of
# the network that no camera holds is silent (its packets are dropped).
# Beside it, on a link of its own (10.64.5.0/24), a camera that answers the
# search with the address of lab camera 10.64.1.10.
lab_scan_up() {
  local camsim=$1 out=$2 router=vvl$$x scan=vvl$$s twin=vvl$$t
  lab_extra+=("$router" "$scan" "$twin")
  for ns in "$router" "$scan" "$twin"; do ip netns add "$ns"; ip -n "$ns" link set lo up; done
  ip link add m4 netns "$LAB_NS" type veth peer name r1 netns "$router"
  ip link add r2 netns "$router" type veth peer name c4 netns "$scan"
  ip -n "$LAB_NS" addr add 10.97.0.1/30 dev m4
  ip -n "$router" addr add 10.97.0.2/30 dev r1
  ip -n "$router" addr add 10.97.1.1/30 dev r2
  ip -n "$scan" addr add 10.97.1.2/30 dev c4
  for link in "$LAB_NS m4" "$router r1" "$router r2" "$scan c4"; do set -- $link; ip -n "$1" link set "$2" up; done
  ip netns exec "$router" sysctl -qw net.ipv4.ip_forward=1
  ip netns exec "$scan" sysctl -qw net.ipv4.ip_forward=0
  ip -n "$LAB_NS" route add 10.98.0.0/24 via 10.97.0.2
  ip -n "$router" route add 10.98.0.0/24 via 10.97.1.2
  ip -n "$scan" route add default via 10.97.1.1
  ip netns exec "$scan" env TSAN_OPTIONS="$lab_camsim_tsan" "$camsim" --config "$lab_here/lab/cameras-scan.json" --assign-addresses c4 \
    >"$out/camsim-scan.log" 2>&1 &
  lab_pids+=($!)
  ip link add m5 netns "$LAB_NS" type veth peer name c5 netns "$twin"
  ip -n "$LAB_NS" addr add 10.64.5.1/24 dev m5
  ip -n "$twin" addr add 10.64.5.2/24 dev c5
  ip -n "$LAB_NS" link set m5 up
  ip -n "$twin" link set c5 up
  ip netns exec "$twin" env TSAN_OPTIONS="$lab_camsim_tsan" "$camsim" --config "$lab_here/lab/cameras-conflict.json" --assign-addresses c5 \
    >"$out/camsim-twin.log" 2>&1 &
  lab_pids+=($!)
  lab_wait_ready "$out/camsim-scan.log" "$out/camsim-twin.log"
}
