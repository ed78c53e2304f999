#!/usr/bin/env bash
# The Debian package, built from this build: lintian finds no error in it,
# and unpacked into a temporary root it holds the program, the menu entry,
# the icon, the polkit policy, the firewalld service and the licence text,
# each where the system looks for it and with the right owner and mode; its
# removal scripts delete the firewall rule and, on purge, its receipt. (The
# firewall lab runs them for real: netns.firewall.firewalld-package*.)
# Usage: checkPackage.sh BUILD_DIR
set -euo pipefail
build=$1
src="$(cd "$(dirname "$0")/../.." && pwd)"

for tool in cpack dpkg-deb lintian desktop-file-validate python3 file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/setup installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# lintian: every error fails; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || fail=1

dpkg-deb -x "$deb" "$work/root"
root=$work/root
listing=$(dpkg-deb -c "$deb")

# Owner root for everything, and the modes each file needs.
check "every file and folder belongs to root" test -z "$(awk '$2 != "root/root"' <<<"$listing")"
mode() { stat -c %a "$root/$1"; }
while read -r path want; do
  check "$path exists with mode $want" test "$(mode "$path" 2>/dev/null)" = "$want"
done <<'LIST'
usr/bin/velvo-device-manager 755
usr/bin/velvo-device-manager-cli 755
usr/share/applications/velvo-vuzo-device-manager.desktop 644
usr/share/icons/hicolor/scalable/apps/velvo-vuzo-device-manager.svg 644
usr/share/polkit-1/actions/com.velvovavi.devicemanager.policy 644
usr/lib/firewalld/services/velvo-vuzo-device-manager.xml 644
usr/share/doc/velvo-vuzo-device-manager/copyright 644
usr/share/doc/velvo-vuzo-device-manager/changelog.Debian.gz 644
LIST
check "nothing is writable by group or others" \
  test -z "$(find "$root" -perm /022 ! -type l -print -quit)"
check "the program is a stripped ELF executable" bash -c "file -b '$root/usr/bin/velvo-device-manager' | grep -q '^ELF.*, stripped'"
check "the package depends on WebKitGTK" bash -c "dpkg-deb -f '$deb' Depends | grep -q libwebkit2gtk-4.1"

check "the menu entry is valid" desktop-file-validate "$root/usr/share/applications/velvo-vuzo-device-manager.desktop"
check "the menu entry starts the installed program and names the installed icon" bash -c "
  grep -qx 'Exec=velvo-device-manager' '$root/usr/share/applications/velvo-vuzo-device-manager.desktop' &&
  grep -qx 'Icon=velvo-vuzo-device-manager' '$root/usr/share/applications/velvo-vuzo-device-manager.desktop'"

# The policy, the service and the icon are read by other programs: they must
# parse, and say what the program relies on.
check "polkit policy: two actions, each bound to the installed program and one option" python3 - "$root" <<'PY'
import sys, xml.etree.ElementTree as ET
root = sys.argv[1]
tree = ET.parse(root + "/usr/share/polkit-1/actions/com.velvovavi.devicemanager.policy")
found = {}
for action in tree.getroot().iter("action"):
    notes = {a.get("key"): a.text for a in action.iter("annotate")}
    defaults = {d.tag: d.text for d in action.find("defaults")}
    assert defaults == {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
                        "allow_active": "auth_admin_keep"}, defaults
    found[notes["org.freedesktop.policykit.exec.argv1"]] = notes["org.freedesktop.policykit.exec.path"]
assert found == {"--add-firewall-rules": "/usr/bin/velvo-device-manager",
                 "--delete-firewall-rules": "/usr/bin/velvo-device-manager"}, found
import os
assert os.access(root + found["--add-firewall-rules"], os.X_OK)
PY
ports=$(grep -oE 'kFirstPort = [0-9]+|kLastPort = [0-9]+' "$src/src/backend/firewallCheck/linuxFirewall.h" | grep -oE '[0-9]+' | paste -sd-)
check "firewalld service opens UDP $ports, the ports the program checks for" python3 - "$root" "$ports" <<'PY'
import sys, xml.etree.ElementTree as ET
svc = ET.parse(sys.argv[1] + "/usr/lib/firewalld/services/velvo-vuzo-device-manager.xml").getroot()
ports = [(p.get("protocol"), p.get("port")) for p in svc.iter("port")]
assert ports == [("udp", sys.argv[2])], ports
assert svc.find("short").text
PY
check "the icon is SVG" python3 -c "
import sys, xml.etree.ElementTree as ET
assert ET.parse('$root/usr/share/icons/hicolor/scalable/apps/velvo-vuzo-device-manager.svg').getroot().tag.endswith('svg')"
# The maintainer scripts: prerm deletes the firewall rule when the package
# is removed (never failing the removal), postrm removes the receipt's
# folder on purge.
dpkg-deb -e "$deb" "$work/control"
receipt=$(grep -oE 'kReceiptPath = "[^"]+"' "$src/src/backend/firewallCheck/linuxFirewall.h" | cut -d'"' -f2)
for script in prerm postrm; do
  check "$script is in the package, mode 755" test "$(stat -c %a "$work/control/$script" 2>/dev/null)" = 755
  check "$script is valid sh" sh -n "$work/control/$script"
done
check "prerm runs the installed program's --delete-firewall-rules on remove, and never fails" bash -c "
  grep -q '\"\$1\" = remove' '$work/control/prerm' &&
  grep -qE '^ *velvo-device-manager --delete-firewall-rules \|\| true\$' '$work/control/prerm'"
check "postrm removes ${receipt%/*} on purge" bash -c "
  grep -q '\"\$1\" = purge' '$work/control/postrm' && grep -qx '  rm -rf ${receipt%/*}' '$work/control/postrm'"
check "the changelog is gzip without a time stamp" bash -c "gzip -t '$root/usr/share/doc/velvo-vuzo-device-manager/changelog.Debian.gz' &&
  test \"\$(od -An -tu4 -j4 -N4 '$root/usr/share/doc/velvo-vuzo-device-manager/changelog.Debian.gz' | tr -d ' ')\" = 0"

exit $fail
