#!/usr/bin/env bash
# The installer under Wine, as a Windows user meets it: its first page in the system's language
# (screenshot installer-LANGUAGE.png in the build folder), a silent install into
# %LOCALAPPDATA%\Programs\Quillfern with its Start-menu entry (described in that language), the
# installed window's smoke runs (the system's language and the other), a first start that
# makes no downloads folder beside the program, and the uninstaller leaving nothing behind.
# Run by scripts/test-windows in a Wine session: installer_check.sh BUILD WORK
set -euo pipefail
build=$1
work=$2/installer
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
setup=$(ls "$build"/package/quillfern-*-setup.exe | head -n 1)
version=$(basename "$setup" | sed 's/^quillfern-\(.*\)-setup\.exe$/\1/')
say() { echo "installer ($QUILLFERN_WINE_LANGUAGE Windows): $*"; }
fail() { say "$*" >&2; import -window root "$build/installer-$QUILLFERN_WINE_LANGUAGE.png" 2>/dev/null || true; exit 1; }
unix_of() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"; }

if [ "$QUILLFERN_WINE_LANGUAGE" = zh-CN ]; then
    caption="Quillfern $version 安装" description='从应用目录下载 HarmonyOS 应用版本并安装到设备'
    other=en
else
    caption="Quillfern $version Setup" description='Install HarmonyOS app builds from the catalogue on devices'
    other=zh
fi

# The first page (its caption: "CAPTION: PAGE"), then away with it.
wine "$setup" >/dev/null 2>&1 &
setup_pid=$!
page=
for _ in $(seq 150); do
    page=$(xdotool search --onlyvisible --name "^$caption" 2>/dev/null | head -n 1) && [ -n "$page" ] && break
    sleep 0.2
done
sleep 1
import -window root "$build/installer-$QUILLFERN_WINE_LANGUAGE.png"
kill "$setup_pid" 2>/dev/null || true
wait "$setup_pid" 2>/dev/null || true
[ -n "$page" ] || fail "no installer page titled \"$caption\""
say "first page \"$caption\"; screenshot $build/installer-$QUILLFERN_WINE_LANGUAGE.png"

wine "$setup" /S || fail "setup.exe /S failed"
installed=$(unix_of LOCALAPPDATA)/Programs/Quillfern
link=$(unix_of APPDATA)"/Microsoft/Windows/Start Menu/Programs/Quillfern.lnk"
[ -f "$installed/quillfern.exe" ] || fail "nothing installed in $installed"
[ -f "$link" ] || fail "no Start-menu entry"
iconv -f UTF-16LE -t UTF-8 -c <"$link" | grep -q "$description" || fail "the Start-menu entry is not described in the system's language"
say "installed in $installed, Start-menu entry \"Quillfern\" ($description)"

# A first start without settings (the first-run prompt) makes no downloads folder beside it.
appdata=$(unix_of APPDATA)
rm -f "$appdata/Quillfern/settings.json"
wine "$installed/quillfern.exe" >/dev/null 2>&1 &
first_pid=$!
for _ in $(seq 150); do xdotool search --onlyvisible --name 'Quillfern|设置|Settings' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
kill "$first_pid" 2>/dev/null || true
wait "$first_pid" 2>/dev/null || true
[ ! -e "$installed/downloads" ] || fail "a start made $installed/downloads"

for interface in auto "$other"; do
    QUILLFERN_SMOKE_EXE=$installed/quillfern.exe QUILLFERN_SMOKE_NAME=installed "$here/smoke_window.sh" "$build" "$work" "$interface"
done

wine "$installed/uninstall.exe" /S || fail "uninstall.exe /S failed"
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 100); do [ ! -e "$installed" ] && break; sleep 0.2; done
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$link" ] || fail "the Start-menu entry stayed"
say "uninstalled; nothing left"
