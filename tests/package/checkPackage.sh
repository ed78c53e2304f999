#!/usr/bin/env bash
# The Debian package or the RPM, built from this build: lintian (rpmlint)
# finds no error in it, and unpacked into a temporary root it holds the
# program, its manual page, the menu entry, the icon, the software-centre
# entry, the polkit policy, the firewalld service and the licence text, each
# where the system looks for it and with the right owner and mode; its
# removal scripts delete the firewall rule and its receipt. The RPM names a
# package for every library the program links. (The firewall lab runs the
# Debian package's scripts for real: netns.firewall.firewalld-package*.)
# Usage: checkPackage.sh BUILD_DIR deb|rpm
set -euo pipefail
build=$1 format=$2
src="$(cd "$(dirname "$0")/../.." && pwd)"

tools=(cpack desktop-file-validate appstreamcli man python3 file readelf)
case $format in
  deb) tools+=(dpkg-deb lintian) ;;
  rpm) tools+=(rpm rpmbuild rpm2cpio cpio rpmlint) ;;
  *) echo "usage: $0 BUILD_DIR deb|rpm" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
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

generator=${format^^}
(cd "$build" && cpack -G "$generator" -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/out/*."$format")
echo "package: $(basename "$package"), $(du -k "$package" | cut -f1) KiB"
root=$work/root
mkdir "$root"

# Unpacked, with a listing "MODE OWNER/GROUP PATH" of every file and folder.
# The linter's errors fail the check; its warnings are shown.
if [ "$format" = deb ]; then
  lintian --fail-on error --tag-display-limit 0 "$package" | tee "$work/lint.log" || fail=1
  dpkg-deb -x "$package" "$root"
  listing=$(dpkg-deb -c "$package" | awk '{print $1, $2, $6}')
  docdir=usr/share/doc/velvo-vuzo-device-manager
else
  rpmlint -c "$src/packaging/linux/rpmlint.toml" "$package" | tee "$work/lint.log" || fail=1
  (cd "$root" && rpm2cpio "$package" | cpio -idm --quiet)
  listing=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$package")
  docdir=usr/share/licenses/velvo-vuzo-device-manager
fi
echo "$listing"

# Owner root for everything, and the modes each file needs.
check "every file and folder belongs to root" test -z "$(awk '$2 != "root/root"' <<<"$listing")"
files="usr/bin/velvo-device-manager 755
usr/bin/velvo-device-manager-cli 755
usr/share/man/man1/velvo-device-manager.1.gz 644
usr/share/man/man1/velvo-device-manager-cli.1.gz 644
usr/share/applications/com.velvovavi.devicemanager.desktop 644
usr/share/icons/hicolor/scalable/apps/velvo-vuzo-device-manager.svg 644
usr/share/metainfo/com.velvovavi.devicemanager.metainfo.xml 644
usr/share/polkit-1/actions/com.velvovavi.devicemanager.policy 644
usr/lib/firewalld/services/velvo-vuzo-device-manager.xml 644
$docdir/copyright 644"
if [ "$format" = deb ]; then files+="
$docdir/changelog.Debian.gz 644"; fi
in_package() {  # PATH MODE: unpacked with that mode, and so in the package's listing
  local perms
  test "$(stat -c %a "$root/$1" 2>/dev/null)" = "$2" || return 1
  perms=$(python3 -c 'import stat, sys; print(stat.filemode(0o100000 | int(sys.argv[1], 8)))' "$2")
  awk -v path="/$1" -v perms="$perms" '{ sub(/^\./, "", $3) } $3 == path && $1 == perms { found = 1 } END { exit !found }' <<<"$listing"
}
while read -r path want; do
  check "$path is listed and unpacked with mode $want" in_package "$path" "$want"
done <<<"$files"
check "nothing is writable by group or others" \
  test -z "$(find "$root" -perm /022 ! -type l -print -quit)"
check "the program is a stripped ELF executable" bash -c "file -b '$root/usr/bin/velvo-device-manager' | grep -q '^ELF.*, stripped'"

desktop=$root/usr/share/applications/com.velvovavi.devicemanager.desktop
check "the menu entry is valid" desktop-file-validate "$desktop"
check "the menu entry starts the installed program and names the installed icon" bash -c "
  grep -qx 'Exec=velvo-device-manager' '$desktop' && grep -qx 'Icon=velvo-vuzo-device-manager' '$desktop'"
metainfo=$root/usr/share/metainfo/com.velvovavi.devicemanager.metainfo.xml
check "the software-centre entry is valid (appstreamcli, no network)" \
  appstreamcli validate --no-net --no-color "$metainfo"
check "the software-centre entry names the menu entry, the icon, the program and this version" python3 - "$root" "$(cat "$src/VERSION")" <<'PY'
import sys, xml.etree.ElementTree as ET
root, version = sys.argv[1:]
c = ET.parse(root + "/usr/share/metainfo/com.velvovavi.devicemanager.metainfo.xml").getroot()
assert c.find("id").text + ".desktop" == c.find("launchable").text == "com.velvovavi.devicemanager.desktop"
assert c.find("icon").text == "velvo-vuzo-device-manager"
assert c.find("provides/binary").text == "velvo-device-manager"
assert [r.get("version") for r in c.iter("release")][0] == version
assert {s.get("{http://www.w3.org/XML/1998/namespace}lang") for s in c.iter("summary")} == {None, "de"}
PY
# man renders each page without a warning (groff's own included).
for name in velvo-device-manager velvo-device-manager-cli; do
  page=$root/usr/share/man/man1/$name.1.gz
  check "the manual page $name(1) renders without warnings" bash -c "
    out=\$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '$page' 2>&1 >/dev/null); echo -n \"\$out\"; test -z \"\$out\""
done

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
receipt=$(grep -oE 'kReceiptPath = "[^"]+"' "$src/src/backend/firewallCheck/linuxFirewall.h" | cut -d'"' -f2)
if [ "$format" = deb ]; then
  check "lintian has no word about a missing manual page" bash -c "! grep -q 'no-manual-page' '$work/lint.log'"
  check "the package depends on WebKitGTK" bash -c "dpkg-deb -f '$package' Depends | grep -q libwebkit2gtk-4.1"
  # The maintainer scripts: prerm deletes the firewall rule when the package
  # is removed (never failing the removal), postrm removes the receipt's
  # folder on purge.
  dpkg-deb -e "$package" "$work/control"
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
fi

if [ "$format" = rpm ]; then
  # The dependencies are written by hand: each library the program links must
  # be named by the package that holds it on Fedora (or by its soname, where
  # Fedora has none).
  check "the package requires a Fedora package for every library the program links" python3 - "$root/usr/bin/velvo-device-manager" "$(rpm -qp --requires "$package")" <<'PY'
import re, subprocess, sys
fedora = {
    "libwebkit2gtk-4.1.so.0": "webkit2gtk4.1", "libjavascriptcoregtk-4.1.so.0": "javascriptcoregtk4.1",
    "libgtk-3.so.0": "gtk3", "libgdk-3.so.0": "gtk3", "libsoup-3.0.so.0": "libsoup3",
    "libglib-2.0.so.0": "glib2", "libgio-2.0.so.0": "glib2", "libgobject-2.0.so.0": "glib2",
    "libcurl.so.4": "libcurl", "libcrypto.so.3": "openssl-libs", "libz.so.1": "zlib-ng-compat",
    "libstdc++.so.6": "libstdc++", "libgcc_s.so.1": "libgcc", "libc.so.6": "glibc", "libm.so.6": "glibc",
    "libcpp-httplib.so.0.11": "libcpp-httplib.so.0.11()(64bit)",
}
dynamic = subprocess.run(["readelf", "-d", sys.argv[1]], capture_output=True, text=True, check=True).stdout
needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)
required = {line.split()[0] for line in sys.argv[2].splitlines()}
assert needed, dynamic
unknown = [lib for lib in needed if lib not in fedora]
assert not unknown, f"no Fedora package known for {unknown}: add it to the RPM's requirements"
missing = sorted({fedora[lib] for lib in needed} - required)
assert not missing, f"not required: {missing}"
PY
  check "polkit and systemd are recommended, firewalld suggested" bash -c "
    test \"\$(rpm -qp --recommends '$package' | sort | paste -sd' ')\" = 'polkit systemd' &&
    test \"\$(rpm -qp --suggests '$package')\" = firewalld"
  check "the licence text is marked as the licence" test "$(rpm -qpL "$package")" = "/$docdir/copyright"
  # The scriptlets, run with a stand-in for the installed program: on erase
  # ("0") preun deletes the firewall rule and never fails; on upgrade ("1")
  # it leaves the rule alone. postun removes the receipt's folder on erase.
  rpm -qp --qf '%{PREUN}' "$package" >"$work/preun"
  rpm -qp --qf '%{POSTUN}' "$package" >"$work/postun"
  mkdir "$work/bin"
  printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$work/calls" >"$work/bin/velvo-device-manager"
  chmod +x "$work/bin/velvo-device-manager"
  check "preun on erase deletes the firewall rule, and succeeds though that failed" bash -c "
    PATH='$work/bin':\$PATH sh '$work/preun' 0 && test \"\$(cat '$work/calls')\" = --delete-firewall-rules"
  check "preun on upgrade leaves the firewall rule" bash -c "
    rm -f '$work/calls'; PATH='$work/bin':\$PATH sh '$work/preun' 1 && test ! -e '$work/calls'"
  check "postun removes ${receipt%/*} on erase only" bash -c "
    grep -q '\"\$1\" -eq 0' '$work/postun' && grep -qx '  rm -rf ${receipt%/*}' '$work/postun'"
fi

exit $fail
