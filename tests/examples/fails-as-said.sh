#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Runs an example that cannot start, and checks that it ends with exit status 1 and says why on
# standard error, in a line of its own.
# Usage: fails-as-said.sh MESSAGE COMMAND [ARGUMENT...]
set -u
message=$1
shift
errors=$(timeout 60 "$@" 3 2>&1 >/dev/null)
status=$?
printf '%s\n' "$errors"
if [ "$status" -ne 1 ]; then
    echo "fails-as-said: exit status $status, not 1" >&2
    exit 1
fi
if ! printf '%s\n' "$errors" | grep -q -x -F "$message"; then
    echo "fails-as-said: no line \"$message\"" >&2
    exit 1
fi
