#!/usr/bin/env bash
# The installed window under Wine, as a Windows user meets it: the portable folder's
# quillfern.exe (or QUILLFERN_SMOKE_EXE) with the demo catalogue (served by the Windows
# catalogue-server.exe) and the Windows simulator as its hdc, in the interface the settings name
# ("auto": none named, so the Windows language decides). Checks that the window is shown centred
# in the work area in the expected language, that Ctrl+Enter installs the first version on the
# simulated device (two starts, then the success dialog once the launch check has watched the
# app), that "🧾 问题报告" → "生成报告" writes a report, that the window
# stays up throughout and that Wine never shows its crash dialog; keeps a screenshot as
# smoke-LANGUAGE-INTERFACE.png in the build folder (QUILLFERN_SMOKE_NAME in place of "smoke").
# Run by scripts/test-windows in a Wine session (DISPLAY, WINEPREFIX, WINEPATH,
# QUILLFERN_WINE_LANGUAGE set): smoke_window.sh BUILD WORK auto|en|zh
set -euo pipefail
build=$1
interface=$3
work=$2/${QUILLFERN_SMOKE_NAME:-smoke}-$interface
rm -rf "$work" && mkdir -p "$work/device" "$work/downloads"
stage=$(ls -d "$build"/package/quillfern-*-win64 | head -n 1)
exe=${QUILLFERN_SMOKE_EXE:-$stage/quillfern.exe}
shot=$build/${QUILLFERN_SMOKE_NAME:-smoke}-$QUILLFERN_WINE_LANGUAGE-$interface.png
win() { echo "Z:${1//\//\\}"; }
say() { echo "smoke ($QUILLFERN_WINE_LANGUAGE Windows, interface $interface): $*"; }
fail() { say "$*" >&2; import -window root "$shot" 2>/dev/null || true; exit 1; }
# The first visible window titled TITLE, or nothing: xdotool fails when there is none, which
# would end the run without a word.
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }

# The texts that tell the interface's language.
expected=$interface
[ "$interface" = auto ] && { expected=en; [ "$QUILLFERN_WINE_LANGUAGE" = zh-CN ] && expected=zh; }
if [ "$expected" = zh ]; then
    success_title='安装成功' report_title='问题报告'
else
    success_title='Installation succeeded' report_title='Report'
fi

# Wine's crash dialog ("Program Error", in the prefix's language) or its debugger's window.
crash_windows() {
    { xdotool search --name '^(Program Error|程序错误|Wine Debugger|Wine 调试器)$' 2>/dev/null
      xdotool search --class '^winedbg' 2>/dev/null; } | head -n 1
}
still_up() {
    [ -z "$(crash_windows)" ] || fail "Wine's crash dialog is shown ($1)"
    kill -0 "$window_pid" 2>/dev/null || fail "the program ended ($1)"
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' || fail "the main window is gone ($1)"
}
# Presses a dialog's default button: no window manager gives the dialog the focus here, so it is
# given it before Return (Wine takes no key events sent to a window directly); where the key went
# elsewhere and the dialog (by its title) stays, a click DX, DY from its bottom right corner.
press_default() {
    local dialog=$1 title=$2 dx=$3 dy=$4 geometry
    xdotool windowfocus "$dialog" 2>/dev/null || true
    sleep 0.5
    xdotool key Return
    sleep 1
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
    geometry=$(xwininfo -id "$dialog")
    xdotool mousemove --window "$dialog" $(($(awk '/Width:/ {print $2}' <<<"$geometry") - dx)) \
        $(($(awk '/Height:/ {print $2}' <<<"$geometry") - dy)) click 1
}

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
language_member=
[ "$interface" = auto ] || language_member=$(printf ',\n  "language": "%s"' "$interface")
printf '{\n  "server_base_url": "http://127.0.0.1:%s",\n  "download_dir": "%s",\n  "api_key": ""%s\n}' \
    "$port" "$(win "$work/downloads" | sed 's/\\/\\\\/g')" "$language_member" >"$appdata/Quillfern/settings.json"

QUILLFERN_HDC=$(win "$build/bin/hdc-sim.exe") HDC_SIM_STATE=$(win "$work/device") \
    wine "$exe" >"$work/window.out" 2>&1 &
window_pid=$!
trap 'kill $server_pid $window_pid 2>/dev/null || true' EXIT

window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    [ -z "$(crash_windows)" ] || fail "Wine's crash dialog is shown at start-up"
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
sleep 2
still_up "after start-up"
geometry=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
say "window ${w}x${h} at ${x},${y} on a 1920x1080 screen"
# Two thirds by four fifths of the screen, centred in the work area (the whole screen here).
[ "$w" = 1280 ] && [ "$h" = 864 ] || fail "window is ${w}x${h}, not 1280x864"
# The frame's top left is placed there; X shows the client area, below the caption Wine keeps for
# it (drawn by no window manager here: 23 pixels with an English caption font, 24 with a Chinese).
[ "$x" = 320 ] && { [ "$y" = 108 ] || { [ "$y" -ge 128 ] && [ "$y" -le 134 ]; }; } ||
    fail "window at ${x},${y}, not centred at 320,108"

# The first app and its first version are chosen once the catalogue has loaded; then install.
state=$work/device/devices/FMR0223C13000649/state.json
for _ in $(seq 100); do grep -q '"list"\|list targets' "$work/device/log.jsonl" 2>/dev/null && break; sleep 0.2; done
sleep 4
xdotool windowactivate "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+Return
for _ in $(seq 300); do grep -q '"starts": 2' "$state" 2>/dev/null && break; still_up "during the install"; sleep 0.2; done
grep -q '"starts"' "$state" 2>/dev/null || fail "nothing was installed on the simulated device"
grep -q '"starts": 2' "$state" || fail "the app was not started twice"
# The dialog follows the launch check (5 s by default).
dialog=
for _ in $(seq 100); do
    dialog=$(window_named "$success_title")
    [ -n "$dialog" ] && break
    still_up "during the launch check"
    sleep 0.2
done
sleep 1
import -window root "$shot"
[ -n "$dialog" ] || fail "no success dialog titled \"$success_title\""
press_default "$dialog" "$success_title" 49 32  # its one button
for _ in $(seq 50); do [ -z "$(window_named "$success_title")" ] && break; sleep 0.2; done
[ -z "$(window_named "$success_title")" ] || fail "the success dialog stayed"
grep -q '"starts": 2' "$state" || fail "the app was started again after the success dialog"
still_up "after the install"
say "installed, started twice, success dialog after the launch check"

# "🧾 问题报告": the last of the three buttons under the version table (its middle, in the
# window's client area), then the report dialog's "生成报告" (its default button).
xdotool mousemove --window "$window" 835 593 click 1
report=
for _ in $(seq 50); do
    report=$(window_named "$report_title")
    [ -n "$report" ] && break
    sleep 0.2
done
[ -n "$report" ] || fail "no report dialog titled \"$report_title\" after a click on its button (has the layout moved it?)"
press_default "$report" "$report_title" 60 28  # "生成报告", the last button
for _ in $(seq 150); do
    ls "$work/downloads/reports"/quillfern-report-*.zip >/dev/null 2>&1 && break
    still_up "while the report is written"
    sleep 0.2
done
ls "$work/downloads/reports"/quillfern-report-*.zip >/dev/null 2>&1 || fail "no report was written"
sleep 2
still_up "after the report"
import -window root "$shot"
say "report written; window up; screenshot $shot"
