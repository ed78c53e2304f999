#!/usr/bin/env bash
# The desktop window on a virtual X display:
#
#   windowTest.sh harness PATH   the window harness (windowHarness.cc): its
#                                page checks the bridge both ways and reports
#   windowTest.sh program PATH CAMSIM
#                                the real program, with saved settings that
#                                place its window, beside simulated cameras
#   windowTest.sh small PATH     the real program with the default geometry
#                                (larger than the screen) on a laptop's
#                                1280x800 screen
#
# Checks what only the display can tell: the window is mapped where it was
# asked to be, with the size it was asked for, the page is painted inside it,
# the save dialog answers to keys (the settings dialog, read in the page,
# and its export in the program), the IP change dialog opens with the mouse
# and works in the page,
# and SIGTERM closes it with a clean end.
# Exit 77 (a skip for CTest) when Xvfb or the X tools are missing.
# VELVO_WINDOW_SHOT=file.png keeps the screenshot.
set -euo pipefail

mode=${1:?usage: windowTest.sh harness|program|small PATH}
binary=$(readlink -f "${2:?usage: windowTest.sh harness|program|small PATH}")
want_x=137
want_y=91
want_w=800
want_h=600
screen=1280x1024
if [ "$mode" = small ]; then
  # The default geometry, 1800x900 at 50,50, fitted into the screen.
  screen=1280x800
  want_x=0
  want_y=0
  want_w=1280
  want_h=800
fi

for tool in Xvfb xwininfo xdotool import convert identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs xvfb, x11-utils, imagemagick, xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
pid=""
xvfb=""
netns=""
camns=""
simpid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$simpid" ]; then kill "$simpid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  if [ -n "$netns" ]; then ip netns del "$netns" 2>/dev/null || true; fi
  if [ -n "$camns" ]; then ip netns del "$camns" 2>/dev/null || true; fi
  # The web view's helper processes may still be writing their caches for a
  # moment after the program ended.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
}
trap cleanup EXIT

# A display of the test's own. The server picks a free number itself and
# writes it once it takes connections, so tests side by side never collide.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 300); do
  if grep -q '^[0-9]' "$work/display" || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q '^[0-9]' "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY

# WebKit keeps its storage and caches under these, the program its settings
# and log: the test's own.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
# No accessibility bus and no session bus on a bare display: GTK's settings
# stay in memory.
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
# Under the sanitizers: the system libraries' own lifetime allocations are
# not ours to report, and neither are the races the thread sanitizer would
# see inside GLib and WebKit, which are not instrumented (ours still are).
# Full stacks for allocations, so a report can be told from the start-up
# constructors' (GLib has no frame pointers).
export LSAN_OPTIONS="suppressions=$(dirname "$(readlink -f "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export TSAN_OPTIONS="ignore_noninstrumented_modules=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

fail() {
  echo "FAIL: $*"
  echo "--- standard output"
  tail -n 60 "$work/out" || true
  echo "--- standard error"
  tail -n 60 "$work/err" || true
  exit 1
}

# Waits, generously, until "$@" succeeds; false when it never does or the
# program has ended.
await() {
  for _ in $(seq 1 600); do
    if "$@"; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then "$@"; return; fi
    sleep 0.1
  done
  return 1
}

case "$mode" in
  harness)
    # Without a display, Run says so and returns; nothing aborts.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$binary" 1 1 >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] && grep -q '^harness: run failed: GTK could not start' "$work/out" ||
      fail "without a display the harness ended with status $status"
    echo "without a display: $(grep '^harness: run failed' "$work/out")"
    title="Velvo window harness"
    page_colour="40,90,160"  # the harness page's background; its window's is red
    # The save dialog opens in the working folder: the test's own.
    (cd "$HOME" && exec "$binary" "$want_x" "$want_y") >"$work/out" 2>"$work/err" &
    pid=$!
    # The page asks for the save dialog twice, one title each: Return takes
    # the suggested name, Escape cancels. A dialog counts once it is mapped:
    # before, it cannot take the focus.
    dialog() { xdotool search --onlyvisible --name "^Harness save: $1\$" 2>/dev/null | head -n 1; }
    dialog_open() { [ -n "$(dialog "$1")" ]; }
    dialog_closed() { [ -z "$(dialog "$1")" ]; }
    for answer in "accept Return" "cancel Escape"; do
      read -r which key <<<"$answer"
      await dialog_open "$which" || fail "no save dialog to $which"
      xdotool windowfocus --sync "$(dialog "$which")"
      xdotool key --clearmodifiers "$key"
      await dialog_closed "$which" || fail "the save dialog stayed open after $key"
    done
    await grep -qE '^harness: (ready|failed)' "$work/out" || true
    grep -q '^harness: ready' "$work/out" || fail "the harness's own checks did not pass"
    grep '^check ' "$work/out"
    ;;
  program)
    title="Velvo Vuzo Device Manager"
    page_colour="248,248,248"
    camsim=$(readlink -f "${3:?usage: windowTest.sh program PATH CAMSIM}")
    settings="$XDG_DATA_HOME/VelvoVavi/DeviceManagerSettings.json"
    mkdir -p "$(dirname "$settings")"
    cat >"$settings" <<EOF
{"Version":"1.1.0","Window":{"Height":$want_h,"Width":$want_w,"X":$want_x,"Y":$want_y},"DebugLogEnabled":true}
EOF
    # The real program starts discovery: it runs in a network namespace of
    # the test's own, linked only to another one where three simulated
    # cameras answer, so nothing leaves this machine.
    if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
      echo "SKIP: the program's window test needs root for a network namespace"
      exit 77
    fi
    netns="vvw$$"
    camns="vvw$$c"
    ip netns add "$netns"
    ip netns add "$camns"
    ip -n "$netns" link set lo up
    ip -n "$camns" link set lo up
    ip link add m1 netns "$netns" type veth peer name c1 netns "$camns"
    ip -n "$netns" addr add 10.65.1.1/24 dev m1
    ip -n "$camns" addr add 10.65.1.2/24 dev c1
    ip -n "$netns" link set m1 up
    ip -n "$camns" link set c1 up
    ip netns exec "$camns" "$camsim" --count 3 --first-ip 10.65.1.10 --assign-addresses c1 --no-http \
      >"$work/camsim" 2>&1 &
    simpid=$!
    # WebKit's remote inspector, inside the namespace only: the IP change
    # dialog is checked in the page itself (ipChangeDialog.mjs). The save
    # dialog opens in the working folder: the test's own.
    inspector=127.0.0.1:9333
    (cd "$HOME" && WEBKIT_INSPECTOR_HTTP_SERVER=$inspector exec ip netns exec "$netns" "$binary") \
      >"$work/out" 2>"$work/err" &
    pid=$!
    # The log (debug level, as the settings ask) tells of the page's document
    # and of the call its script makes when it loads.
    await grep -q '"msg":"The page has loaded"' "$work/out" || fail "the page never finished loading"
    await grep -q '"msg":"Call from the page answered","method":"GetCameraData","error":""' "$work/out" ||
      fail "the page's GetCameraData call was not answered"
    ;;
  small)
    title="Velvo Vuzo Device Manager"
    page_colour="248,248,248"
    settings="$XDG_DATA_HOME/VelvoVavi/DeviceManagerSettings.json"
    mkdir -p "$(dirname "$settings")"
    # The default geometry, as the first start saves it (and the debug log,
    # which tells when the page has loaded).
    cat >"$settings" <<EOF
{"Version":"1.1.0","Window":{"Height":900,"Width":1800,"X":50,"Y":50},"DebugLogEnabled":true}
EOF
    # The program starts discovery: it runs in a network namespace of the
    # test's own with only loopback.
    if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null; then
      echo "SKIP: the program's window test needs root for a network namespace"
      exit 77
    fi
    netns="vvs$$"
    ip netns add "$netns"
    ip -n "$netns" link set lo up
    (cd "$HOME" && exec ip netns exec "$netns" "$binary") >"$work/out" 2>"$work/err" &
    pid=$!
    await grep -q '"msg":"The page has loaded"' "$work/out" || fail "the page never finished loading"
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

# The window, found by its title.
window_id() { xwininfo -root -tree | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }'; }
viewable() {
  id=$(window_id)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
await viewable || fail "no window titled '$title' is shown"
info=$(xwininfo -id "$id")
field() { awk -F: -v k="$1" '$1 ~ k { gsub(/ /, "", $2); print $2; exit }' <<<"$info"; }
x=$(field "Absolute upper-left X")
y=$(field "Absolute upper-left Y")
w=$(field "Width")
h=$(field "Height")
echo "window $id at $x,$y size ${w}x$h"
[ "$x,$y" = "$want_x,$want_y" ] || fail "the window is at $x,$y, not at $want_x,$want_y"
[ "${w}x$h" = "${want_w}x$want_h" ] || fail "the window is ${w}x$h, not ${want_w}x$want_h"

# The page, painted: its background in the window's corner (the root window
# around it is black), and far more than a handful of colours (text). The
# first frame follows the window's showing by a moment.
painted() {
  import -window root "$work/screen.png"
  # As "R,G,B": ImageMagick names some colours otherwise ("gray(248)").
  corner=$(convert "$work/screen.png" -crop "1x1+$((x + 3))+$((y + h - 3))" \
    -format '%[fx:round(255*r)],%[fx:round(255*g)],%[fx:round(255*b)]' info:)
  colours=$(identify -format '%k' "$work/screen.png")
  [ "$corner" = "$page_colour" ] && [ "$colours" -gt 16 ]
}
await painted || true
echo "screenshot: $colours colours, window corner $corner"
[ "$corner" = "$page_colour" ] || fail "the window's corner is $corner, not the page's $page_colour"
[ "$colours" -gt 16 ] || fail "the screen holds only $colours colours: nothing was drawn"
if [ -n "${VELVO_WINDOW_SHOT:-}" ]; then cp "$work/screen.png" "$VELVO_WINDOW_SHOT"; fi

if [ "$mode" = small ]; then
  # The page reports its fitted window when it is shown, unless the window
  # took its size before the page listened; either way the saved geometry
  # stays the one asked for (a change would be written within half a second).
  for _ in $(seq 1 50); do
    if grep -q '"name":"windowChanged","argument":{"width":1280,"height":800' "$work/out"; then
      echo "the page reported its fitted window"
      break
    fi
    sleep 0.1
  done
  sleep 1
  window=$(tr -d ' \n' <"$settings" | grep -o '"Window":{[^}]*}' || true)
  echo "saved while fitted: $window"
  [ "$window" = '"Window":{"Height":900,"Width":1800,"X":50,"Y":50}' ] ||
    fail "the fitted geometry replaced the saved one: $window"
  # Resized by the user, the window is the user's: that geometry is saved.
  xdotool windowsize "$id" 1000 700
  resized_saved() { tr -d ' \n' <"$settings" | grep -q '"Window":{"Height":700,"Width":1000,'; }
  await resized_saved ||
    fail "the user's resize was not saved: $(tr -d ' \n' <"$settings" | grep -o '"Window":{[^}]*}')"
fi

if [ "$mode" = program ]; then
  # Resized, the page reports its window ("windowChanged"); the program asks
  # the shell for the position and keeps both in its settings.
  xdotool windowsize "$id" 900 700
  await grep -q '"msg":"Event from the page","name":"windowChanged","argument":{"width":900,"height":700' \
    "$work/out" || fail "the page did not report its resized window"
  # The settings are written at the end of the run: checked below.

  # The page shows the cameras: the star on the first card marks that camera
  # as a favourite, which the settings file holds after the run. Its place
  # follows from the layout at 900 px: the 40 px header and the 78 px bar
  # above, 20 px margin, three columns of 173 px in the width the details
  # panel leaves, the star 24 px in from the card's right edge. The feed
  # needs a moment after discovery: the settings file holds the cameras
  # within half a second of their first answer, the page has them within
  # three more.
  cameras_saved() { [ "$(grep -o '"SerialNumber"' "$settings" | wc -l)" -ge 3 ]; }
  await cameras_saved || fail "the simulated cameras were not found"
  sleep 4
  import -window root "$work/cards.png"
  if [ -n "${VELVO_WINDOW_SHOT:-}" ]; then cp "$work/cards.png" "${VELVO_WINDOW_SHOT%.png}-cards.png"; fi
  xdotool mousemove $((x + 20 + 173 - 24)) $((y + 40 + 78 + 22)) click 1
  await grep -q 'App -> SetFavoriteStatus runs' "$work/out" || fail "the first card's star did not reach the backend"

  # The IP change dialog, opened with the mouse and read in the page.
  if command -v node >/dev/null; then
    ip netns exec "$netns" node --experimental-websocket --no-warnings "$(dirname "$(readlink -f "$0")")/ipChangeDialog.mjs" \
      "$inspector" "$x" "$y" || fail "the IP change dialog in the window"
  else
    echo "no node: the IP change dialog is not checked in the window"
  fi

  # The settings dialog in the window, by its shortcut, and its export through
  # GTK's save dialog: Tab goes from the dialog's close cross over the log
  # switch and the log folder button to "Export". The file is the page's
  # export, so it holds the version first and then the cameras.
  xdotool key --clearmodifiers ctrl+comma
  if command -v node >/dev/null; then
    ip netns exec "$netns" node --experimental-websocket --no-warnings "$(dirname "$(readlink -f "$0")")/settingsDialog.mjs" \
      "$inspector" "$x" "$y" || fail "the settings dialog in the window"
  fi
  sleep 1
  import -window root "$work/settings.png"
  if [ -n "${VELVO_WINDOW_SHOT:-}" ]; then cp "$work/settings.png" "${VELVO_WINDOW_SHOT%.png}-settings.png"; fi
  xdotool key --clearmodifiers Tab Tab Tab Tab space
  save_dialog() { xdotool search --onlyvisible --name '^Save VelvoVaviDeviceManagerSettings.json$' 2>/dev/null | head -n 1; }
  save_open() { [ -n "$(save_dialog)" ]; }
  await save_open || fail "the settings dialog's export did not open the save dialog"
  xdotool windowfocus --sync "$(save_dialog)"
  xdotool key --clearmodifiers Return
  exported="$HOME/VelvoVaviDeviceManagerSettings.json"
  await test -s "$exported" || fail "the export was not written to $exported"
  start=$(head -c 30 "$exported")
  [ "$start" = '{"Version":"1.1.0","Cameras":[' ] || fail "the export begins $start"
  echo "exported from the settings dialog through the save dialog: $(grep -o '"SerialNumber"' "$exported" | wc -l) cameras"
fi

# SIGTERM closes the window and Run returns.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
case "$mode" in
  harness) grep -q '^harness: run ended' "$work/out" || fail "Run did not return after SIGTERM" ;;
  small) grep -q '"msg":"Window closed"' "$work/out" || fail "Run did not return after SIGTERM" ;;
  program)
    grep -q '"msg":"Window closed"' "$work/out" || fail "Run did not return after SIGTERM"
    favourites=$(tr -d ' \n' <"$settings" | grep -o '"Favorite":true' | wc -l)
    echo "favourites saved: $favourites"
    [ "$favourites" -eq 1 ] || fail "the settings hold $favourites favourites, not the one marked in the page"
    # The web view keeps its storage (the page's language) in the data folder.
    grep -rqa "i18nextLng" "$XDG_DATA_HOME/VelvoVavi/WebView/data" ||
      fail "the web view's storage is not in the program's data folder"
    window=$(tr -d ' \n' <"$settings" | grep -o '"Window":{[^}]*}' || true)
    echo "saved $window"
    [ "$window" = "\"Window\":{\"Height\":700,\"Width\":900,\"X\":$want_x,\"Y\":$want_y}" ] ||
      fail "the settings hold $window after the resize"
    ;;
esac
echo "PASS"
