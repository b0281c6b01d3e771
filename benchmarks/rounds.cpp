// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "rounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Turns command-line options into clamped run lengths, skipping unknown arguments, and picks
// percentiles from samples by nearest index.
Rounds Rounds::fromArguments(int argc, char *argv[], Rounds defaults)
{
    Rounds rounds = defaults;
    // Stops before the last argument, so an option always has a value to read.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds.rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            rounds.seconds = std::max(0.5, std::atof(argv[++i]));
    }
    return rounds;
}

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Six samples at 0.5 give index 3, the upper middle one; the cap keeps fraction 1 in range.
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}
