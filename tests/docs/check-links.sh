#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Checks every link between the README and the pages of docs/: the page it names exists, and so
# does the heading its anchor names (as the forge makes anchors of headings).
# Usage: check-links.sh SOURCE_DIR
set -eu
cd "$1"
export LC_ALL=C.UTF-8

anchors_of() {
    grep '^#' "$1" | sed 's/^#* *//' | tr '[:upper:]' '[:lower:]' \
        | sed 's/[^[:alnum:] _-]//g; s/ /-/g'
}

failures=0
for page in README.md docs/*.md; do
    folder=$(dirname "$page")
    # Each link's target on a line of its own; addresses elsewhere are not ours to check.
    for target in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//' | grep -v -E '^[a-z]+:'); do
        file=${target%%#*}
        anchor=
        case $target in *'#'*) anchor=${target#*#} ;; esac
        if [ -z "$file" ]; then
            file=$page
        else
            file=$folder/$file
        fi
        if [ ! -e "$file" ]; then
            echo "$page: $target: no such page" >&2
            failures=$((failures + 1))
        elif [ -n "$anchor" ] && ! anchors_of "$file" | grep -qx -- "$anchor"; then
            echo "$page: $target: no such heading" >&2
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ]
