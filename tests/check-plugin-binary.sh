#!/bin/sh
# What the built plugin file must look like to a loader: exported entry points, no shared-object
# name, the run-time search path, and the metadata section.
# Usage: check-plugin-binary.sh PLUGIN [NM READELF OBJCOPY]
set -eu
plugin=$1
nm=${2:-nm}
readelf=${3:-readelf}
objcopy=${4:-objcopy}
failed=0

fail() {
    echo "FAIL: $*"
    failed=1
}

exported=$("$nm" -D --defined-only "$plugin" | awk '{ print $NF }' | grep -v -x -e _init -e _fini | sort | tr '\n' ' ')
[ "$exported" = "qt_plugin_instance qt_plugin_query_metadata " ] || fail "exported symbols: $exported"

dynamic=$("$readelf" -d "$plugin")
if echo "$dynamic" | grep -q SONAME; then
    fail "has a SONAME"
fi
runpath=$(echo "$dynamic" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
[ "$runpath" = '$ORIGIN/../../lib' ] || fail "run-time path: '$runpath'"

section=$(mktemp)
trap 'rm -f "$section"' EXIT
"$objcopy" -O binary --only-section=.qtmetadata "$plugin" "$section"
[ "$(head -c 12 "$section")" = "QTMETADATA !" ] || fail ".qtmetadata does not begin with the marker"

[ "$failed" -eq 0 ] && echo "plugin binary: ok"
exit "$failed"
