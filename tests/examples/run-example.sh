#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Runs an example that prints readings as "timestamp x y z", asking it for three, and checks that
# it ends well within a time limit with three readings of the expected values.
# Usage: run-example.sh "X Y Z" COMMAND [ARGUMENT...]
set -u
expected=$1
shift
output=$(timeout 60 "$@" 3)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    echo "run-example: exit status $status" >&2
    exit 1
fi
readings=$(printf '%s\n' "$output" | grep -c -E "^[0-9]+ $expected\$")
if [ "$readings" -ne 3 ] || [ "$(printf '%s\n' "$output" | wc -l)" -ne 3 ]; then
    echo "run-example: expected three readings of $expected" >&2
    exit 1
fi
