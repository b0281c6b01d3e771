#!/bin/sh
# SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
# SPDX-License-Identifier: MIT

# Runs a fuzzer for a bounded time on a scratch corpus grown from the seeds in the repository.
# Usage: run-fuzzer.sh FUZZER SEED_DIR SECONDS ARTIFACT_DIR
set -eu
fuzzer=$1
seeds=$2
seconds=$3
artifacts=$4
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$artifacts"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds"
