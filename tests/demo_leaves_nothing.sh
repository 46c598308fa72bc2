#!/usr/bin/env bash
# The demo runs the programs against its simulated device and leaves nothing behind: the build's
# resource folder is as it was (a simulator an older demo left there is removed), and afterwards
# the built command line finds no hdc at all where none is installed.
# Usage: demo_leaves_nothing.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
    "$work/build/app/quillfern-cli" devices >"$work/after.out" 2>"$work/after.err" || status=$?
[ "$status" -eq 3 ] && grep -q "hdc not found" "$work/after.err" || {
    echo "after the demo the command line still found an hdc (exit $status):" >&2; cat "$work/after.out" "$work/after.err" >&2; exit 1; }
echo "the demo left nothing behind"
