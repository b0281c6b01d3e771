#!/bin/sh
# Builds the Debian package of a build folder and checks its files and control fields.
# Usage: check-package.sh BUILD_DIR ARCHITECTURE PLUGIN_DIR
set -eu
build=$1
architecture=$2
plugin_dir=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
package=$(ls "$out"/*.deb)
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort | tr '\n' ' ')
expected=$(printf '%s\n' /usr/bin/accel-feed /usr/bin/accel-monitor "$plugin_dir/liblinuxsensorplugin.so" | sort | tr '\n' ' ')
[ "$files" = "$expected" ] || fail "files: $files"
owners=$(dpkg-deb -c "$package" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || fail "owners: $owners"

field() {
    dpkg-deb -f "$package" "$1"
}
[ "$(field Package)" = linuxsys-accelerometer ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
for dependency in libqt5core5a libqt5sensors5 libc6; do
    field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done
[ -n "$(field Description)" ] || fail "no Description"

[ "$failed" -eq 0 ] && echo "package $(basename "$package"): ok"
exit "$failed"
