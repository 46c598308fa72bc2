#!/usr/bin/env bash
# The demo runs the programs against its simulated device and leaves nothing behind: the build's
# resource folder is as it was (a simulator an older demo left there is removed), afterwards the
# built command line finds no hdc at all where none is installed, and a demo stopped by a signal
# stops everything it started.
# Usage: demo_leaves_nothing.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
# Every process a demo of this test started carries the build folder it was given.
started_by_demo() { grep -lsz -x "QUILLFERN_BUILD_DIR=$work/build" /proc/[0-9]*/environ | cut -d/ -f3 || true; }
finish() {
    local left
    left=$(started_by_demo)
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# A build of our own to run the demo from: the programs and resources copied, the rest shared.
mkdir -p "$work/build"
cp -a "$build/app" "$work/build/app"
ln -s "$build/bin" "$work/build/bin"
ln -s "$build/demo-catalogue" "$work/build/demo-catalogue"
resources=$work/build/app/resources
snapshot() { (cd "$resources" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
before=$(snapshot)
# What an older demo left behind.
cp "$build/bin/hdc-sim" "$resources/hdc_x86/hdc_x86"

out=$(QUILLFERN_BUILD_DIR="$work/build" "$source_dir/scripts/demo" "$work/build/app/quillfern-cli" --json devices 2>"$work/demo.err") || {
    cat "$work/demo.err" >&2; echo "the demo failed" >&2; exit 1; }
case $out in
    *'"key":"FMR0223C13000649"'*'"usable":true'*) ;;
    *) echo "the demo's device was not listed: $out" >&2; exit 1 ;;
esac
[ "$(snapshot)" = "$before" ] || { echo "the demo changed the build's resources:" >&2; diff <(echo "$before") <(snapshot) >&2; exit 1; }

status=0
env -u QUILLFERN_HDC -u OHOS_SDK_HOME -u DEVECO_SDK_HOME PATH=/usr/bin:/bin HOME="$work" XDG_CONFIG_HOME="$work/config" \
    LC_ALL=en_US.UTF-8 LANGUAGE=en "$work/build/app/quillfern-cli" devices >"$work/after.out" 2>"$work/after.err" || status=$?
[ "$status" -eq 3 ] && grep -q "hdc not found" "$work/after.err" || {
    echo "after the demo the command line still found an hdc (exit $status):" >&2; cat "$work/after.out" "$work/after.err" >&2; exit 1; }

# The window's demo stopped with SIGTERM (not by closing the window): the catalogue server, the
# window, its virtual X server, bus and keyring end, and the demo's folder is removed.
mkdir -p "$work/tmp"
env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" QUILLFERN_BUILD_DIR="$work/build" "$source_dir/scripts/demo" \
    >"$work/window.out" 2>&1 &
demo_pid=$!
window_up=
for _ in $(seq 1 600); do
    if grep -lsz -x "$work/build/app/quillfern" /proc/[0-9]*/cmdline >/dev/null; then window_up=1; break; fi
    sleep 0.1
done
[ -n "$window_up" ] || { echo "the demo's window did not start:" >&2; cat "$work/window.out" >&2; exit 1; }
sleep 1
kill -TERM "$demo_pid"
for _ in $(seq 1 150); do
    [ -z "$(started_by_demo)" ] && break
    sleep 0.1
done
left=$(started_by_demo)
if [ -n "$left" ]; then
    echo "10 s after SIGTERM the demo left these running:" >&2
    ps -o pid,args -p "$(echo $left | tr ' ' ,)" >&2 || true
    exit 1
fi
wait "$demo_pid" || true
if compgen -G "$work/tmp/quillfern-demo.*" >/dev/null; then
    echo "the demo's folder was left behind: $(echo "$work"/tmp/quillfern-demo.*)" >&2
    exit 1
fi
echo "the demo left nothing behind"
