#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Builds the Debian package of a build folder and checks its files and control fields.
# Usage: check-package.sh BUILD_DIR PACKAGE ARCHITECTURE PLUGIN_DIR TOOLS_DIR "QT_LIBRARY_FILES"
#                         PREFIX "DOCUMENTS"   (the documents relative to the prefix)
# The package must depend on the packages that hold the Qt libraries it was built against, under
# the names that the release it is built on gives them.
set -eu
build=$1
name=$2
architecture=$3
plugin_dir=$4
tools_dir=$5
qt_library_files=$6
prefix=$7
documents=$8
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
expected=$( (printf '%s\n' "$tools_dir/accel-calibrate" "$tools_dir/accel-feed" "$tools_dir/accel-monitor" "$plugin_dir/liblinuxsensorplugin.so"
    for document in $documents; do echo "$prefix/$document"; done) | sort | tr '\n' ' ')
[ "$files" = "$expected" ] || fail "files: $files"
# Installable beside the other major's package: every Qt 6 file has a folder of its own, as has
# each package's documentation.
own_files=$(echo "$files" | tr ' ' '\n' | grep -v -e '^$' -e "^$prefix/share/doc/$name/")
case "$name" in
    *-qt6) shared=$(echo "$own_files" | grep -v /qt6/ || true) ;;
    *) shared=$(echo "$own_files" | grep /qt6/ || true) ;;
esac
[ -z "$shared" ] || fail "files the other major's package could also hold: $shared"
owners=$(dpkg-deb -c "$package" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || fail "owners: $owners"

field() {
    dpkg-deb -f "$package" "$1"
}
[ "$(field Package)" = "$name" ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
qt_libraries=
for library in $qt_library_files; do
    owner=$(dpkg-query -S "$(readlink -f "$library")" 2>/dev/null | sed -n '1s/[:,].*//p')
    [ -n "$owner" ] || fail "no package holds $library"
    qt_libraries="$qt_libraries $owner"
done
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
for dependency in $qt_libraries libc6; do
    echo "$depends" | grep -qx "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done
for tool in accel-monitor accel-feed accel-calibrate; do
    field Description | grep -q "$tool" || fail "Description does not name $tool"
done
# The terms, in Debian's machine-readable form.
copyright=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ".$prefix/share/doc/$name/copyright")
echo "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    || fail "copyright is not in the machine-readable format"
echo "$copyright" | grep -q '^License: MIT$' || fail "copyright does not state MIT"

# Debian's own checker, errors and warnings alike.
if ! lintian --fail-on error,warning "$package" >"$out/lintian.log" 2>&1; then
    fail "lintian: $(grep -v 'root privileges' "$out/lintian.log")"
fi

[ "$failed" -eq 0 ] && echo "package $(basename "$package"): ok"
exit "$failed"
