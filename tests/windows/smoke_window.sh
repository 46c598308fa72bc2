#!/usr/bin/env bash
# The installed window under Wine, as a Windows user meets it: the portable folder's
# quillfern.exe with the demo catalogue (served by the Windows catalogue-server.exe) and the
# Windows simulator as its hdc. Checks that the window is shown centred in the work area, that
# Ctrl+Enter installs the first version on the simulated device (two starts), and keeps a
# screenshot as smoke-window.png in the build folder.
# Run by scripts/test-windows (with DISPLAY, WINEPREFIX and WINEPATH set): smoke_window.sh BUILD WORK
set -euo pipefail
build=$1
work=$2/smoke
mkdir -p "$work/device" "$work/downloads"
stage=$(ls -d "$build"/package/quillfern-*-win64 | head -n 1)
win() { echo "Z:${1//\//\\}"; }
fail() { echo "smoke: $*" >&2; import -window root "$build/smoke-window.png" 2>/dev/null || true; exit 1; }

wine "$build/bin/catalogue-server.exe" --data "$(win "$build/demo-catalogue")" --port 0 >"$work/server.out" 2>/dev/null &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 200); do grep -q LISTENING "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^LISTENING \([0-9]*\).*/\1/p' "$work/server.out" | tr -d '\r')
[ -n "$port" ] || fail "the catalogue server did not start"

# Wine sets APPDATA from the prefix's profile whatever the Unix side says: the settings go
# there (the prefix is the run's own).
appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
mkdir -p "$appdata/Quillfern"
printf '{\n  "server_base_url": "http://127.0.0.1:%s",\n  "download_dir": "%s",\n  "api_key": ""\n}' \
    "$port" "$(win "$work/downloads" | sed 's/\\/\\\\/g')" >"$appdata/Quillfern/settings.json"

# Qt's GDI font engine reads outline metrics Wine does not give for some of the host's fonts
# (a crash at start-up); under Wine the window takes FreeType's engine. Wine hands QT_… on only
# as WINEQT_….
WINEQT_QPA_PLATFORM=windows:fontengine=freetype \
    QUILLFERN_HDC=$(win "$build/bin/hdc-sim.exe") HDC_SIM_STATE=$(win "$work/device") \
    wine "$stage/quillfern.exe" >"$work/window.out" 2>&1 &
window_pid=$!
trap 'kill $server_pid $window_pid 2>/dev/null || true' EXIT

window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
sleep 2
geometry=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
echo "smoke: window ${w}x${h} at ${x},${y} on a 1920x1080 screen"
# Two thirds by four fifths of the screen, centred in the work area (the whole screen here).
[ "$w" = 1280 ] && [ "$h" = 864 ] || fail "window is ${w}x${h}, not 1280x864"
# The frame's top left is placed there; X shows the client area, below the 23-pixel caption Wine
# keeps for it (drawn by no window manager here).
[ "$x" = 320 ] && { [ "$y" = 108 ] || [ "$y" = 131 ]; } || fail "window at ${x},${y}, not centred at 320,108"

# The first app and its first version are chosen once the catalogue has loaded; then install.
state=$work/device/devices/FMR0223C13000649/state.json
for _ in $(seq 100); do grep -q '"list"\|list targets' "$work/device/log.jsonl" 2>/dev/null && break; sleep 0.2; done
sleep 4
xdotool windowactivate "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+Return
for _ in $(seq 300); do grep -q '"starts": 1' "$state" 2>/dev/null && break; sleep 0.2; done
grep -q '"starts": 1' "$state" 2>/dev/null || fail "nothing was installed on the simulated device"
sleep 3
import -window root "$build/smoke-window.png"
# The success dialog's primary button: no window manager gives the dialog the focus here, so it
# is given it before the key (Wine takes no key events sent to a window directly).
dialog=$(xdotool search --onlyvisible --name '安装成功' 2>/dev/null | head -n 1)
[ -n "$dialog" ] || fail "no success dialog"
xdotool windowfocus "$dialog" 2>/dev/null || true
sleep 0.5
xdotool key Return
sleep 1
# Still there: a click on its button (bottom right; its one button at 571,118 of 620x150).
if xdotool search --onlyvisible --name '安装成功' >/dev/null 2>&1; then
    xdotool mousemove --window "$dialog" 571 118 click 1
fi
for _ in $(seq 100); do grep -q '"starts": 2' "$state" && break; sleep 0.2; done
grep -q '"starts": 2' "$state" || fail "the app was not started again after the success dialog"
echo "smoke: installed and started twice; screenshot $build/smoke-window.png"
