#!/bin/sh
# Installs the build into a staging folder and checks that everything lands where documented.
# Usage: check-install.sh BUILD_DIR PLUGIN_DIR BIN_DIR [READELF]
set -eu
build=$1
plugin_dir=$2
bin_dir=$3
readelf=${4:-readelf}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" >/dev/null
failed=0
for file in "$plugin_dir/liblinuxsensorplugin.so" "$bin_dir/accel-monitor" "$bin_dir/accel-feed"; do
    if [ ! -f "$stage$file" ]; then
        echo "FAIL: $file is not installed"
        failed=1
    fi
done
runpath=$("$readelf" -d "$stage$plugin_dir/liblinuxsensorplugin.so" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
[ "$runpath" = '$ORIGIN/../../lib' ] || { echo "FAIL: installed run-time path '$runpath'"; failed=1; }
unexpected=$(cd "$stage" && find . -type f | sed 's|^\.||' | grep -v -x -e "$plugin_dir/liblinuxsensorplugin.so" -e "$bin_dir/accel-monitor" -e "$bin_dir/accel-feed" || true)
[ -z "$unexpected" ] || { echo "FAIL: also installed: $unexpected"; failed=1; }
[ "$failed" -eq 0 ] && echo "install: ok"
exit "$failed"
