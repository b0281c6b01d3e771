#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Runs the README's example lines as they stand there, for one Qt major: its first block of lines
# under "Examples to copy" for Qt 5, its second for Qt 6. Only the folders change: the build
# folder named there is this build's, and /tmp/... a folder of the test's own. A line that prints
# 10 readings must print 10 of about 9.81 m/s² along y; a QML viewer must still be showing the
# spirit level after a few seconds, offscreen, without a word of error.
# Usage: readme-examples.sh SOURCE_DIR BUILD_DIR 5|6
set -u
source_dir=$1
build_dir=$2
major=$3
named_build=build
[ "$major" = 6 ] && named_build=build-qt6
block=1
[ "$major" = 6 ] && block=2

lines=$(awk -v wanted="$block" '
    /^### Examples to copy/ { inside = 1; next }
    inside && /^##/ { exit }
    inside && /^    / { if (!inblock) { count++; inblock = 1 } if (count == wanted) print substr($0, 5); next }
    inside { inblock = 0 }
' "$source_dir/README.md")
if [ -z "$lines" ]; then
    echo "readme-examples: no example lines for Qt $major in the README" >&2
    exit 1
fi

# As on a fresh Debian machine: its own python3, which its PyQt5 packages are for.
PATH=/usr/bin:/bin:$PATH
export PATH
scratch=$(mktemp -d)
background=""
trap 'kill $background 2>/dev/null; wait; rm -rf "$scratch"' EXIT
cd "$source_dir" || exit 1

# Ten readings ("timestamp x y z"), each about 1 g along y; a build's lines before them.
upright() {
    awk '!/^[0-9]+ [-0-9.]+ [-0-9.]+ [-0-9.]+$/ { next }
         { n++; if ($3 < 9.3 || $3 > 10.3 || $2 * $2 > 1 || $4 * $4 > 1) bad++ }
         END { if (n != 10 || bad) { print "readme-examples: not 10 upright readings" > "/dev/stderr"; exit 1 } }'
}

status=0
printf '%s\n' "$lines" > "$scratch/lines"
while IFS= read -r line; do
    # /tmp/ first: the build folder may lie beneath it.
    command=$(printf '%s\n' "$line" | sed \
        -e "s#/tmp/#$scratch/#g" \
        -e "s#\\\$PWD/$named_build/#$build_dir/#g" \
        -e "s#^$named_build/#$build_dir/#")
    echo "+ $line"
    case "$command" in
    *" 10")
        output=$(eval "$command" 2>"$scratch/errors")
        result=$?
        printf '%s\n' "$output"
        cat "$scratch/errors" >&2
        if [ "$result" -ne 0 ] || ! printf '%s\n' "$output" | upright; then status=1; fi
        ;;
    *qmlscene*|*/qml\ *)
        eval "QT_QPA_PLATFORM=offscreen timeout 5 env $command" 2>"$scratch/errors"
        result=$?
        cat "$scratch/errors" >&2
        if [ "$result" -ne 124 ] || grep -q -i -E "error|warning|could not" "$scratch/errors"; then
            echo "readme-examples: the QML viewer ended with $result or said something" >&2
            status=1
        fi
        ;;
    *"&")
        eval "$command"
        background="$background $!"
        ;;
    *)
        eval "$command" || status=1
        ;;
    esac
done < "$scratch/lines"
exit $status
