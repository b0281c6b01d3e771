#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# What the built plugin file must look like to a loader: exported entry points, no shared-object
# name, the run-time search path, no QtGui (an application without a GUI would pay for loading
# it), and the metadata where the Qt major looks for it.
# Usage: check-plugin-binary.sh PLUGIN QT_MAJOR [NM READELF OBJCOPY]
set -eu
plugin=$1
major=$2
nm=${3:-nm}
readelf=${4:-readelf}
objcopy=${5:-objcopy}
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

# Qt 5 keeps the metadata in a section of its own behind a marker; Qt 6 in an ELF note, and it
# names the entry point that hands it out differently.
case "$major" in
    5) entry_points="qt_plugin_instance qt_plugin_query_metadata " section=.qtmetadata marker="QTMETADATA !" ;;
    6) entry_points="qt_plugin_instance qt_plugin_query_metadata_v2 " section=.note.qt.metadata marker= ;;
    *) echo "unknown Qt major $major"; exit 2 ;;
esac

exported=$("$nm" -D --defined-only "$plugin" | awk '{ print $NF }' | grep -v -x -e _init -e _fini | sort | tr '\n' ' ')
[ "$exported" = "$entry_points" ] || fail "exported symbols: $exported"

dynamic=$("$readelf" -d "$plugin")
if echo "$dynamic" | grep -q SONAME; then
    fail "has a SONAME"
fi
if echo "$dynamic" | grep NEEDED | grep -q "Gui"; then
    fail "needs QtGui"
fi
runpath=$(echo "$dynamic" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
[ "$runpath" = '$ORIGIN/../../lib' ] || fail "run-time path: '$runpath'"

content=$(mktemp)
trap 'rm -f "$content"' EXIT
"$objcopy" -O binary --only-section="$section" "$plugin" "$content"
[ -s "$content" ] || fail "no $section section"
if [ -n "$marker" ]; then
    [ "$(head -c 12 "$content")" = "$marker" ] || fail "$section does not begin with the marker"
else
    "$readelf" -n "$plugin" | grep -A2 "$section" | grep -q "qt-project!" || fail "$section is not Qt's note"
fi
grep -q LinuxSensorPlugin "$content" || fail "$section does not name the plugin class"

[ "$failed" -eq 0 ] && echo "plugin binary: ok"
exit "$failed"
