// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOBURSTSELECTION_H
#define IIOBURSTSELECTION_H

#include <QtGlobal>

#include <vector>

// Which of the scans a burst read become its readings, at the data rate: counted back from the
// newest, each of the data rate's intervals gives its newest scan, at most `burstSize` of them,
// and none within half an interval after `previousUs`, the moment of the reading before (0 for
// none). A device that samples faster than asked is thinned to the rate; one that samples at it
// keeps every scan, with a jitter of up to a quarter of the interval. The moments are in
// microseconds, oldest first; the indices of those chosen come back in the same order.
std::vector<int> iioBurstSelection(const std::vector<quint64> &momentsUs, quint64 intervalUs,
                                   int burstSize, quint64 previousUs);

#endif
