// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef ROUNDS_H
#define ROUNDS_H

#include <vector>

// How long a benchmark that takes its kinds in turns runs: `--rounds N` rounds of
// `--seconds S` per kind.
struct Rounds
{
    int rounds;
    double seconds;

    // The defaults, unless the arguments say otherwise.
    static Rounds fromArguments(int argc, char *argv[], Rounds defaults);
};

// The sample at that fraction of the sorted samples; 0 for none.
double percentile(std::vector<double> samples, double fraction);

#endif
