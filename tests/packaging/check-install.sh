#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Installs the build and checks that everything lands where documented: staged under the prefix
# it was configured for, and under another prefix given at install time, as a user without root
# installs it.
# Usage: check-install.sh BUILD_DIR PREFIX PLUGIN_DIR TOOLS_DIR "DOCUMENTS" [READELF]
# (the folders and documents relative to the prefix)
set -eu
build=$1
prefix=$2
plugin_dir=$3
tools_dir=$4
documents=$5
readelf=${6:-readelf}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failed=0

check() {
    root=$1
    expected=$( (printf '%s\n' "$root/$plugin_dir/liblinuxsensorplugin.so" "$root/$tools_dir/accel-monitor" "$root/$tools_dir/accel-feed" "$root/$tools_dir/accel-calibrate"
        for document in $documents; do echo "$root/$document"; done) | sort)
    installed=$(find "$stage" -type f | sed "s|^$stage||" | sort)
    [ "$installed" = "$expected" ] || { echo "FAIL: installed $installed, expected $expected"; failed=1; return; }
    runpath=$("$readelf" -d "$stage$root/$plugin_dir/liblinuxsensorplugin.so" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    [ "$runpath" = '$ORIGIN/../../lib' ] || { echo "FAIL: installed run-time path '$runpath'"; failed=1; }
}

DESTDIR=$stage cmake --install "$build" >/dev/null
check "$prefix"
rm -rf "${stage:?}"/*
# Staged too, so that a folder configured as an absolute path cannot reach the real system.
DESTDIR=$stage cmake --install "$build" --prefix /opt/accel >/dev/null
check /opt/accel

[ "$failed" -eq 0 ] && echo "install: ok"
exit "$failed"
