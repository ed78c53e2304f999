#!/usr/bin/env bash
# The installer under wine (make windows-check): usage  installer.sh BUILD_DIR
# BUILD_DIR is the Windows cross build (build/windows). Two MSIs are built
# from it with packaging/windows/make-msi, VERSION's and one a patch level
# higher. Everything wine runs, the wine server included (it owns the
# sockets), runs in a network namespace of this test's own with only
# loopback: the installed program broadcasts as soon as it starts.
#
# - `msiexec /i ... /qn` installs the programs, the loader and the licence into
#   C:\Program Files\Velvo Vavi\Device Manager and the Start-menu entry;
# - the installed browser-mode program starts and answers its first call
#   (the bridge's HTTP call with its token);
# - the elevated instance, started as the installed program under another
#   spelling of its path, names the installed executable in the rule it adds;
#   netsh and powershell are stand-ins that record their command lines
#   (velvo_record_call.exe, first on the search path);
# - the newer MSI replaces the older one in place;
# - `msiexec /x ... /qn` runs both programs' --delete-firewall-rules for the
#   installed paths and removes every file, the entry and the registration.
# Prints the time it took and the MSI's size; what the programs the removal
# ran wrote goes to msiexec.out. Needs root (namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: installer.sh BUILD_DIR}" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "installer: needs root (network namespaces)" >&2
  exit 1
fi

start=$SECONDS
work=$build/installer-test
ns=velvo-msi-$$
rm -rf "$work"
mkdir -p "$work"
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no menu entries or icons written into the
# machine's own desktop for the installed shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The stand-ins for netsh and powershell come first on every program's path.
export WINEPATH='C:\velvo-test-tools'
unset DISPLAY WAYLAND_DISPLAY

program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  ip netns exec "$ns" wineserver -k 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "installer: FAILED: $*" >&2
  echo "installer: logs in $work" >&2
  exit 1
}

in_ns() { ip netns exec "$ns" "$@"; }
wine_ns() { in_ns timeout 300 wine "$@"; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# The build's own prefix (made by the unit tests' run) copied, which is much
# quicker than making one; made here when there is none.
if [ -f "$build/wineprefix/system.reg" ]; then
  cp -a "$build/wineprefix" "$WINEPREFIX"
else
  in_ns sh -c 'wineboot --init && wineserver -w' >"$work/wineboot.log" 2>&1 || fail "wineboot (see wineboot.log)"
fi
# The server on its own, so what it says on leaving (objects a killed program
# left behind) goes to a log of its own.
in_ns wineserver -p5 >"$work/wineserver.log" 2>&1
drive=$WINEPREFIX/drive_c
tools=$drive/velvo-test-tools
mkdir -p "$tools"
cp "$build/bin/velvo_record_call.exe" "$tools/netsh.exe"
cp "$build/bin/velvo_record_call.exe" "$tools/powershell.exe"
calls=$tools/calls.log

version=$(head -n1 "$root/VERSION")
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
"$root/packaging/windows/make-msi" "$build" "$version" "$work/old.msi" >/dev/null
"$root/packaging/windows/make-msi" "$build" "$newer" "$work/new.msi" >/dev/null
size=$(stat -c %s "$work/old.msi")

install_dir='C:\Program Files\Velvo Vavi\Device Manager'
unix_install_dir="$drive/Program Files/Velvo Vavi/Device Manager"
files=(velvo-device-manager.exe velvo-device-manager-web.exe velvo-device-manager-cli.exe WebView2Loader.dll License.txt)

# The versions of the product the system lists as installed, one a line.
installed_versions() {
  wine_ns reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { ours = 0 } /DisplayName +REG_SZ +Velvo Vuzo Device Manager$/ { ours = 1 }
         ours && /DisplayVersion/ { print $3 }'
}

# The Start-menu entry: the common one, or under wine the user's.
shortcut() { find "$drive" -path '*/Start Menu/Programs/*' -name 'Velvo Vuzo Device Manager.lnk' 2>/dev/null; }

check_installed() {  # VERSION
  for f in "${files[@]}"; do
    [ -f "$unix_install_dir/$f" ] || fail "$f is not installed"
  done
  cmp -s "$unix_install_dir/velvo-device-manager-web.exe" "$build/bin/velvo-device-manager-web.exe" ||
    fail "the installed browser-mode program is not the build's"
  local lnk
  lnk=$(shortcut)
  [ -n "$lnk" ] || fail "no Start-menu entry"
  local text
  text=$(strings -a "$lnk"; strings -a -el "$lnk")
  grep -qF "$install_dir\velvo-device-manager.exe" <<<"$text" ||
    fail "the Start-menu entry does not start the installed velvo-device-manager.exe"
  grep -qF 'ProgramIcon.ico' <<<"$text" || fail "the Start-menu entry has not the program's icon"
  local versions
  versions=$(installed_versions)
  [ "$versions" = "$1" ] || fail "installed versions: '${versions//$'\n'/ }', expected $1 only"
}

# --- Install ------------------------------------------------------------------
wine_ns msiexec /i "$(winpath "$work/old.msi")" /qn /l*v "$(winpath "$work/install.log")" >>"$work/msiexec.out" 2>&1 ||
  fail "msiexec /i (see install.log)"
check_installed "$version"
[ ! -e "$calls" ] || fail "installing ran a firewall tool: $(cat "$calls")"

# --- The installed program answers its first call -----------------------------
# Not through in_ns: the process waited for and ended must be wine's own.
ip netns exec "$ns" wine "$install_dir\\velvo-device-manager-web.exe" >"$work/program.out" 2>&1 &
program_pid=$!
url=
for _ in $(seq 120); do
  url=$(tr -d '\r' <"$work/program.out" | sed -n 's/^Velvo Vuzo Device Manager listening on \(http:[^ ]*\)$/\1/p')
  [ -n "$url" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended: $(cat "$work/program.out")"
  sleep 0.5
done
[ -n "$url" ] || fail "the installed program never said where it listens"
token=${url#*#token=}
base=${url%%/#*}
answer=$(in_ns curl -sS --max-time 30 -X POST -H "Authorization: Bearer $token" \
  -H 'Content-Type: application/json' --data '[]' "$base/api/call/GetFirewallRuleApp") ||
  fail "no answer to the first call"
case $answer in
  *'"result"'*'"system":"windows"'*) ;;
  *) fail "first call answered $answer" ;;
esac
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
rm -f "$calls"  # the check above asked netsh for the rule

# --- The elevated instance names the installed executable ---------------------
# Started as a user may type it: another letter case than the installed one.
lower_dir=${install_dir,,}
wine_ns "$lower_dir\\velvo-device-manager-web.exe" --add-firewall-rules >"$work/elevated.out" 2>&1 ||
  fail "the elevated instance failed: $(cat "$work/elevated.out")"
for _ in $(seq 60); do  # netsh is started, not waited for
  grep -q 'advfirewall firewall add rule' "$calls" 2>/dev/null && break
  sleep 0.5
done
tr -d '\r' <"$calls" >"$work/add-calls.log"
grep -qF "program=\"$install_dir\\velvo-device-manager-web.exe\"" "$work/add-calls.log" ||
  fail "the rule does not name the installed executable: $(cat "$work/add-calls.log")"
grep -qF "'$install_dir\\velvo-device-manager-web.exe'" "$work/add-calls.log" ||
  fail "the old rules deleted first are not the installed executable's: $(cat "$work/add-calls.log")"

# --- Upgrade in place ---------------------------------------------------------
wine_ns msiexec /i "$(winpath "$work/new.msi")" /qn /l*v "$(winpath "$work/upgrade.log")" >>"$work/msiexec.out" 2>&1 ||
  fail "msiexec /i of the newer MSI (see upgrade.log)"
check_installed "$newer"

# --- Removal ------------------------------------------------------------------
: >"$calls"
wine_ns msiexec /x "$(winpath "$work/new.msi")" /qn /l*v "$(winpath "$work/remove.log")" >>"$work/msiexec.out" 2>&1 ||
  fail "msiexec /x (see remove.log)"
tr -d '\r' <"$calls" >"$work/remove-calls.log"
for program in velvo-device-manager.exe velvo-device-manager-web.exe; do
  grep -qF "'$install_dir\\$program'" "$work/remove-calls.log" ||
    fail "removal did not delete $program's firewall rule: $(cat "$work/remove-calls.log")"
done
[ ! -e "$drive/Program Files/Velvo Vavi" ] ||
  fail "left behind: $(find "$drive/Program Files/Velvo Vavi")"
[ -z "$(shortcut)" ] || fail "the Start-menu entry is left behind"
[ -z "$(installed_versions)" ] || fail "still listed as installed"
[ -z "$(find "$drive/windows/Installer" -name 'ProgramIcon.ico' 2>/dev/null)" ] ||
  fail "the entry's icon is left in the installer's cache"

in_ns wineserver -w
echo "installer: passed in $((SECONDS - start)) s; MSI $size bytes"
