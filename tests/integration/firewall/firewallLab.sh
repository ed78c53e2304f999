#!/usr/bin/env bash
# The firewall help against the real firewall daemons, confined: the program
# (browser mode) in a network namespace with one link to simulated cameras
# behind a real firewalld or ufw. firewalld and ufw come from their Debian
# packages, unpacked (scripts/setup-firewall-lab) and laid over /usr and
# /etc inside a mount namespace of the test's own, with a D-Bus system bus of
# its own; what they write lands in throw-away folders. Only systemd is
# missing. The machine's own ruleset is compared before and after.
#
#   firewallLab.sh firewalld|ufw|firewalld-pkexec|firewalld-desktop|nftables WEB_PROGRAM CAMSIM
#   firewallLab.sh firewalld-package|firewalld-package-stopped WEB_PROGRAM CAMSIM PACKAGE_DIR
#
# nftables: a hand-written ruleset (input dropped, established and related
# traffic accepted) and no front-end. Connection tracking does not let the
# answers to a broadcast in, the program says FW_NOT_SUPPORTED, and a
# request to add the rule leaves the ruleset exactly as it was.
#
# firewalld-pkexec runs the program as an unprivileged user instead, beside
# polkit's daemon and pkexec (also unpacked) with our policy: the check then
# cannot read the zones without a password and goes by the receipt, and the
# rule is added through pkexec. Without an authentication agent pkexec
# fails and the page gets the sudo command; the user's consent is then
# faked by a polkit rule that says yes to our two actions for this user.
# firewalld-desktop does the same under firewalld's desktop policy, where a
# user may read the zones: the check must then read them, not the receipt.
# Beside that, pkexec's consent to our add action must start nothing but
# the change: the option with anything beside it, or the program alone as
# root under pkexec, ends with status 2 and serves no page.
#
# firewalld-package installs the built Debian package (PACKAGE_DIR) with
# dpkg, lets an administrator take ssh out of the public zone, adds the rule
# with the installed program, and leaves the form older versions added (the
# package's service named in the zone); then dpkg removes the package, its
# own scripts running, and purges it. firewalld restarted must be
# "running", with the administrator's change still in place and nothing of
# ours left. firewalld-package-stopped stops firewalld before the removal.
#
# Steps: the check reports FW_NOT_SET; with discovery running, no camera
# arrives; the rule is added through the program (AddFirewallRuleApp; the
# program runs as root, which needs no one's consent), the check reports
# FW_CORRECT, the rule is in the firewall and the cameras arrive; the rule
# is deleted through the program and is gone. It prints the cameras found
# before and after.
set -euo pipefail
backend=$1 web=$(readlink -f "$2") camsim=$(readlink -f "$3") package_dir=${4:-}
lab=${VELVO_FIREWALL_LAB:-/var/cache/velvo-firewall-lab}
here=$(cd "$(dirname "$0")" && pwd)
cameras=3

if [ "${VELVO_LAB_INNER:-}" = 1 ]; then
  # ---- inside: the link's namespace and a mount namespace of our own ----
  work=$VELVO_LAB_WORK
  mount --make-rprivate /
  mount -t tmpfs tmpfs /run
  mkdir -p /run/dbus "$work/etc.up" "$work/etc.work" "$work/var.up" "$work/var.work" "$work/root.up" "$work/root.work" \
    "$work/usr.up" "$work/usr.work"
  # What the packages' install scripts would have chosen: firewalld's
  # upstream (server) polkit policy, which Debian, RHEL and most Fedora
  # editions use.
  actions=$work/usr.extra/share/polkit-1/actions
  mkdir -p "$actions"
  policy=server
  [ "$backend" = firewalld-desktop ] && policy=desktop
  cp "$lab/root/usr/share/polkit-1/actions/org.fedoraproject.FirewallD1.$policy.policy.choice" \
    "$actions/org.fedoraproject.FirewallD1.policy"
  unprivileged=""
  case $backend in firewalld-pkexec | firewalld-desktop) unprivileged=1 ;; esac
  package=""
  case $backend in firewalld-package*) package=1 ;; esac
  # Our package's service file, where the package installs it (unless
  # the package itself is installed here).
  mkdir -p "$work/usr.extra/lib/firewalld/services"
  [ -n "$package" ] || cp "$here/../../../packaging/linux/velvo-vuzo-device-manager.xml" "$work/usr.extra/lib/firewalld/services/"
  if [ -n "$unprivileged" ]; then
    # Installed as the package would: our policy (naming this program),
    # and pkexec set-user-ID root as its install script makes it.
    sed "s|@VELVO_PROGRAM_PATH@|$web|" "$here/../../../packaging/linux/com.velvovavi.devicemanager.policy.in" \
      >"$actions/com.velvovavi.devicemanager.policy"
    mkdir -p "$work/usr.extra/bin"
    cp "$lab/root/usr/bin/pkexec" "$work/usr.extra/bin/pkexec"
    chmod 4755 "$work/usr.extra/bin/pkexec"
  fi
  mount -t overlay overlay -o "lowerdir=$work/usr.extra:$lab/root/usr:/usr,upperdir=$work/usr.up,workdir=$work/usr.work" /usr
  mount -t overlay overlay -o "lowerdir=$lab/root/etc:/etc,upperdir=$work/etc.up,workdir=$work/etc.work" /etc
  mount -t overlay overlay -o "lowerdir=/var,upperdir=$work/var.up,workdir=$work/var.work" /var
  # Root's home: the elevated instance must leave nothing there.
  mount -t overlay overlay -o "lowerdir=/root,upperdir=$work/root.up,workdir=$work/root.work" /root

  # Every daemon (polkitd too, which the bus starts on demand) lives in this
  # PID namespace and ends with it.
  pids=()
  finish() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
  trap finish EXIT
  fail() { echo "FAIL: $*"; echo "--- program log"; tail -n 40 "$work/web.log" || true; exit 1; }

  if [ -n "$package" ]; then
    # Installed as on any machine, before firewalld starts (so it knows
    # the package's service without a reload).
    deb=$(ls "$package_dir"/velvo-vuzo-device-manager_*.deb | head -1)
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "the package could not be installed"; }
    echo "installed $(basename "$deb")"
  fi

  dbus-daemon --system --nofork --nopidfile >"$work/dbus.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done

  firewalld_pid=""
  start_firewalld() {
    firewalld --nofork --nopid >>"$work/firewalld.log" 2>&1 &
    firewalld_pid=$!
    pids+=($firewalld_pid)
    for _ in $(seq 300); do
      busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus NameHasOwner s \
        org.fedoraproject.FirewallD1 2>/dev/null | grep -q true && firewall-cmd --state >/dev/null 2>&1 && break
      sleep 0.1
    done
  }
  stop_firewalld() {
    kill "$firewalld_pid"
    wait "$firewalld_pid" 2>/dev/null || true
  }
  case $backend in
    firewalld*)
      start_firewalld
      firewall-cmd --state >/dev/null 2>&1 || { cat "$work/firewalld.log"; fail "firewalld did not start"; }
      echo "firewalld $(firewall-cmd --version), default zone $(firewall-cmd --get-default-zone)"
      # Both layers of a zone: at runtime and permanently.
      both() { firewall-cmd "$@" >/dev/null 2>&1 && firewall-cmd --permanent "$@" >/dev/null 2>&1; }
      neither() { ! firewall-cmd "$@" >/dev/null 2>&1 && ! firewall-cmd --permanent "$@" >/dev/null 2>&1; }
      rule_present() { both --zone=public --query-port=15055-15155/udp; }
      rule_absent() { neither --zone=public --query-port=15055-15155/udp; }
      ;;
    nftables)
      nft -f - <<'NFT'
table inet handmade {
  chain input {
    type filter hook input priority 0; policy drop;
    ct state established,related accept
    iif lo accept
  }
}
NFT
      ruleset_before=$(nft list ruleset | sha256sum)
      ;;
    ufw)
      ufw --force enable >"$work/ufw.log" 2>&1 || { cat "$work/ufw.log"; fail "ufw could not be enabled"; }
      grep -q '^ENABLED=yes' /etc/ufw/ufw.conf || fail "ufw.conf does not say ENABLED=yes"
      echo "$(ufw version | head -1), input policy $(. /etc/default/ufw; echo "$DEFAULT_INPUT_POLICY")"
      rule_present() { ufw status | grep -q '15055:15155/udp.*# Velvo Vuzo Device Manager'; }
      rule_absent() { ! ufw status | grep -q '15055:15155/udp'; }
      ;;
  esac

  if [ -n "$package" ]; then
    program=/usr/bin/velvo-device-manager
    receipt=/var/lib/velvo-vuzo-device-manager/firewall-receipt.json
    # The administrator's own choice, which everything below must leave alone.
    firewall-cmd --zone=public --remove-service=ssh >/dev/null
    firewall-cmd --permanent --zone=public --remove-service=ssh >/dev/null
    "$program" --add-firewall-rules >"$work/add.log" 2>&1 || { cat "$work/add.log"; fail "adding the rule failed"; }
    rule_present || fail "the port range is not in the public zone"
    [ -f "$receipt" ] || fail "no receipt"
    # What older versions added: the package's service, named in the zone.
    firewall-cmd --zone=public --add-service=velvo-vuzo-device-manager >/dev/null
    firewall-cmd --permanent --zone=public --add-service=velvo-vuzo-device-manager >/dev/null
    echo "ok: the rule added by the installed program, and the older form beside it"

    if [ "$backend" = firewalld-package-stopped ]; then
      stop_firewalld
      echo "firewalld stopped"
    fi
    dpkg -r velvo-vuzo-device-manager >"$work/dpkg-remove.log" 2>&1 ||
      { cat "$work/dpkg-remove.log"; fail "the package could not be removed"; }
    for f in "$program" /usr/lib/firewalld/services/velvo-vuzo-device-manager.xml; do
      [ ! -e "$f" ] || fail "$f is still there after the removal"
    done
    [ ! -e "$receipt" ] || fail "the receipt is still there after the removal"
    dpkg --purge velvo-vuzo-device-manager >>"$work/dpkg-remove.log" 2>&1 ||
      { cat "$work/dpkg-remove.log"; fail "the package could not be purged"; }
    [ ! -e /var/lib/velvo-vuzo-device-manager ] || fail "/var/lib/velvo-vuzo-device-manager is still there after the purge"
    echo "ok: removed and purged: $(grep -c . "$work/dpkg-remove.log") lines from dpkg and the scripts"

    [ "$backend" = firewalld-package-stopped ] || stop_firewalld
    start_firewalld
    state=$(firewall-cmd --state 2>&1 || true)
    [ "$state" = running ] || { tail -n 20 "$work/firewalld.log"; fail "firewalld restarted says $state"; }
    neither --zone=public --query-service=ssh || fail "the administrator's removal of ssh was undone"
    rule_absent || fail "the port range is still in the public zone"
    neither --zone=public --query-service=velvo-vuzo-device-manager ||
      fail "the public zone still names the package's service"
    echo "ok: firewalld restarted: running, ssh still out of the public zone, nothing of ours left"
    exit 0
  fi

  export XDG_DATA_HOME=$work/data HOME=$work/home
  mkdir -p "$XDG_DATA_HOME" "$HOME"
  if [ -n "$unprivileged" ]; then
    user=velvolab uid=4242
    echo "$user:x:$uid:$uid::$HOME:/bin/sh" >>/etc/passwd
    echo "$user:x:$uid:" >>/etc/group
    chown -R "$uid:$uid" "$XDG_DATA_HOME" "$HOME"
    chmod 755 "$work"
    setpriv --reuid=$uid --regid=$uid --clear-groups "$web" --listen 127.0.0.1:0 >"$work/web.log" 2>&1 &
  else
    "$web" --listen 127.0.0.1:0 >"$work/web.log" 2>&1 &
  fi
  pids+=($!)
  url=""
  for _ in $(seq 200); do
    url=$(grep -o 'http://127.0.0.1:[0-9]*/#token=[0-9a-f]*' "$work/web.log" | head -1 || true)
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || fail "the program did not start"
  base=${url%%/#*} token=${url##*token=}
  call() {  # METHOD -> the JSON answer
    curl -sf -X POST -H "Authorization: Bearer $token" -H "Content-Type: application/json" --data '[]' \
      "$base/api/call/$1"
  }
  field() { python3 -c "import json,sys; print(json.load(sys.stdin)['result']['$1'])"; }
  found() { call GetCameraData | python3 -c "import json,sys; print(len(json.load(sys.stdin)['result']))"; }
  wait_for() {  # DEADLINE_S COMMAND... : until it holds (the deadline only stops a broken run)
    local end=$((SECONDS + $1)); shift
    until "$@"; do [ $SECONDS -lt $end ] || return 1; sleep 0.2; done
  }
  state_is() { [ "$(call GetFirewallRuleApp | field rule)" = "$1" ]; }
  flag_is() { [ "$(call GetFirewallRuleApp | field flag)" = "$1" ]; }
  cameras_are() { [ "$(found)" = "$1" ]; }

  [ "$(call GetFirewallRuleApp | field system)" = linux ] || fail "the answer does not name linux"
  if [ "$backend" = nftables ]; then
    state_is FW_NOT_SUPPORTED || fail "the check says $(call GetFirewallRuleApp | field rule), not FW_NOT_SUPPORTED"
    echo "ok: a hand-written ruleset: FW_NOT_SUPPORTED"
    sleep 12  # discovery runs at once here; two find rounds go by
    before=$(found)
    [ "$before" = 0 ] || fail "$before cameras found: connection tracking let the answers in"
    echo "ok: no camera: connection tracking does not pass the answers to a broadcast"
    call AddFirewallRuleApp >/dev/null
    wait_for 60 flag_is FW_ERROR || fail "the flag is $(call GetFirewallRuleApp | field flag) after a refused add"
    [ "$(nft list ruleset | sha256sum)" = "$ruleset_before" ] || fail "the hand-written ruleset was changed"
    [ ! -e /var/lib/velvo-vuzo-device-manager/firewall-receipt.json ] || fail "a receipt was written"
    sleep 6
    after=$(found)
    echo "ok: adding is refused (FW_ERROR), the ruleset is untouched"
    echo "measured: $backend cameras found before $before, after $after (of $cameras; the rule is not ours to add)"
    exit 0
  fi
  state_is FW_NOT_SET || fail "the check says $(call GetFirewallRuleApp | field rule), not FW_NOT_SET"
  echo "ok: $backend drops the answers: FW_NOT_SET"
  # The user does without the rule for now: discovery starts, and two find
  # rounds (5 s apart) and their answers go by.
  call NotSetFirewallRuleApp >/dev/null
  sleep 12
  before=$(found)
  [ "$before" = 0 ] || fail "$before cameras found behind the firewall"
  echo "ok: no camera behind the firewall"

  if [ -n "$unprivileged" ]; then
    curl -sN "$base/api/events?token=$token" >"$work/events.log" 2>/dev/null &
    pids+=($!)
    # No authentication agent runs here: pkexec cannot ask, so the page
    # gets the command to run instead, and the flag says the change failed.
    call AddFirewallRuleApp >/dev/null
    wait_for 60 flag_is FW_ERROR || fail "the flag is $(call GetFirewallRuleApp | field flag) without an agent"
    wait_for 10 grep -q "FW-01: sudo $web --add-firewall-rules" "$work/events.log" ||
      fail "no FW-01 notice with the sudo command: $(cat "$work/events.log")"
    rule_absent || fail "the rule was added without consent"
    echo "ok: without an agent: FW_ERROR and the notice FW-01: sudo $web --add-firewall-rules"
    # The user's consent, faked: polkit says yes to our two actions.
    mkdir -p /etc/polkit-1/rules.d
    cat >/etc/polkit-1/rules.d/50-velvo-lab.rules <<RULES
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("com.velvovavi.devicemanager.") == 0 && subject.user == "$user") return polkit.Result.YES;
});
RULES
    sleep 1  # polkitd reloads its rules when the folder changes
    # That consent covers the change alone. A second copy of the option that
    # switches it off, and (with pkexec's own action allowed for a moment)
    # the program without any option, as root under pkexec: status 2, no
    # page served.
    refused() {  # NAME PKEXEC_ARGS...
      local name=$1 status=0
      shift
      timeout 30 setpriv --reuid=$uid --regid=$uid --clear-groups pkexec --disable-internal-agent "$@" \
        >"$work/pkexec-$name.log" 2>&1 || status=$?
      [ "$status" = 2 ] || fail "pkexec $* ended with status $status: $(head -c 600 "$work/pkexec-$name.log")"
      if grep -q 'listening on' "$work/pkexec-$name.log"; then fail "pkexec $* served the page"; fi
      echo "ok: pkexec $*: status 2, no page"
    }
    refused mixed "$web" --add-firewall-rules --add-firewall-rules=false
    cat >/etc/polkit-1/rules.d/60-velvo-lab-exec.rules <<RULES
polkit.addRule(function(action, subject) {
  if (action.id == "org.freedesktop.policykit.exec" && subject.user == "$user") return polkit.Result.YES;
});
RULES
    sleep 1
    refused alone "$web"
    rm /etc/polkit-1/rules.d/60-velvo-lab-exec.rules
    sleep 1
  fi
  call AddFirewallRuleApp >/dev/null
  wait_for 60 flag_is FW_CORRECT || fail "the flag is $(call GetFirewallRuleApp | field flag) after adding"
  state_is FW_CORRECT || fail "the check says $(call GetFirewallRuleApp | field rule) after adding"
  rule_present || fail "the rule is not in $backend"
  receipt=/var/lib/velvo-vuzo-device-manager/firewall-receipt.json
  [ "$(stat -c '%u %a' "$receipt")" = "0 644" ] || fail "the receipt is not root's 0644"
  echo "ok: rule added: FW_CORRECT, in $backend, receipt $(tr -d ' \n' <"$receipt")"
  if [ -n "$unprivileged" ]; then
    # Which way the check went: without the receipt, only a check that read
    # the zones still finds the rule.
    mv "$receipt" "$receipt.aside"
    without=$(call GetFirewallRuleApp | field rule)
    mv "$receipt.aside" "$receipt"
    want=FW_NOT_SET
    [ "$policy" = desktop ] && want=FW_CORRECT
    [ "$without" = "$want" ] || fail "under the $policy policy the check without the receipt says $without, not $want"
    echo "ok: under the $policy policy the check $([ "$policy" = desktop ] && echo reads the zones || echo goes by the receipt)"
  fi
  wait_for 30 cameras_are "$cameras" || fail "$(found) of $cameras cameras found after adding the rule"
  after=$(found)
  echo "ok: $after cameras found with the rule"

  call DeleteFirewallRuleApp >/dev/null
  wait_for 60 flag_is FW_NOT_SET || fail "the flag is $(call GetFirewallRuleApp | field flag) after deleting"
  state_is FW_NOT_SET || fail "the check says $(call GetFirewallRuleApp | field rule) after deleting"
  rule_absent || fail "the rule is still in $backend"
  [ ! -e "$receipt" ] || fail "the receipt is still there"
  echo "ok: rule deleted: FW_NOT_SET, gone from $backend"
  if [ -n "$(ls -A "$work/root.up")" ]; then fail "something was written to root's home: $(ls -A "$work/root.up")"; fi
  echo "measured: $backend cameras found before $before, after $after (of $cameras)"
  exit 0
fi

# ---- outside: checks, namespaces, cameras ----
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root (network and mount namespaces)"; exit 77; fi
if [ ! -f "$lab/.complete" ]; then echo "SKIP: the firewall lab is missing (scripts/setup-firewall-lab)"; exit 77; fi
case $backend in firewalld-package*)
  compgen -G "$package_dir/velvo-vuzo-device-manager_*.deb" >/dev/null ||
    { echo "FAIL: no package in '$package_dir' (netns.firewall.package-build builds it)"; exit 1; } ;;
esac
for tool in ip unshare nft curl dbus-daemon busctl python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup-firewall-lab)"; exit 77; }
done

host_rules() {  # the machine's own filter rules, as one digest (comments hold time stamps)
  { nft list ruleset 2>&1 || true; iptables-save 2>&1 || true; } | sed '/^#/d' | sha256sum
}
host_before=$(host_rules)

pc=vfw$$p cam=vfw$$c
work=$(mktemp -d)
camsim_pid=""
cleanup() {
  [ -n "$camsim_pid" ] && kill "$camsim_pid" 2>/dev/null
  wait 2>/dev/null || true
  ip netns del "$pc" 2>/dev/null || true
  ip netns del "$cam" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$pc"
ip netns add "$cam"
ip -n "$pc" link set lo up
ip -n "$cam" link set lo up
ip link add m1 netns "$pc" type veth peer name c1 netns "$cam"
ip -n "$pc" addr add 10.77.0.1/24 dev m1
ip -n "$cam" addr add 10.77.0.2/24 dev c1
ip -n "$pc" link set m1 up
ip -n "$cam" link set c1 up
ip netns exec "$cam" "$camsim" --count "$cameras" --first-ip 10.77.0.10 --netmask 255.255.255.0 \
  --assign-addresses c1 --no-http >"$work/camsim.log" 2>&1 &
camsim_pid=$!
for _ in $(seq 100); do grep -q 'velvo-camsim ready' "$work/camsim.log" && break; sleep 0.1; done
grep -q 'velvo-camsim ready' "$work/camsim.log" || { cat "$work/camsim.log"; exit 1; }

status=0
VELVO_LAB_INNER=1 VELVO_LAB_WORK=$work VELVO_FIREWALL_LAB=$lab \
  ip netns exec "$pc" unshare --mount --pid --fork --mount-proc --kill-child \
  "$here/firewallLab.sh" "$backend" "$web" "$camsim" "$package_dir" || status=$?

host_after=$(host_rules)
if [ "$host_before" != "$host_after" ]; then
  echo "FAIL: the machine's own ruleset changed"
  status=1
else
  echo "ok: the machine's own ruleset is unchanged"
fi
exit $status
