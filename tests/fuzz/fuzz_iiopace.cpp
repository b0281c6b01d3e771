// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

// Arbitrary bytes as how a device's scans come and what a sensor asks of them: the watermark, the
// data-rate pace and a burst's selection, which decide together which scans become readings.
// The first 16 bytes are a sampling frequency and a rate (two doubles), then a burst size, a
// buffer length and a tolerance in sixteenths of a step (a byte each), then a step in
// microseconds (4 bytes); each 2 bytes after that is the time from one scan to the next, in
// microseconds.
//
// Properties: a watermark lies within 1 and the buffer's length; the pace takes each scan once,
// in order, never two closer than half a step less its tolerance; a burst's selection is in
// order, within the scans, at most a burst, and none within half an interval of the reading
// before; the stamps of scans read each at its moment, a step late at most, are trusted by the
// stamp judge at every read, whatever the reads say of a full buffer; the scan rate counted at
// those reads is a finite number, and no more than the scans of a window.

#include "iio/maths/iioburstselection.h"
#include "iio/maths/iiodataratepace.h"
#include "iio/maths/iioscanratemeter.h"
#include "iio/maths/iiostampcheck.h"
#include "iio/maths/iiowatermark.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 23)
        return 0;
    double frequency = 0;
    double rate = 0;
    std::memcpy(&frequency, data, sizeof frequency);
    std::memcpy(&rate, data + 8, sizeof rate);
    const int burstSize = data[16];
    const int length = data[17];
    const quint64 toleranceSixteenths = data[18] % 8;
    quint32 step = 0;
    std::memcpy(&step, data + 19, sizeof step);
    const quint64 stepUs = std::max<quint64>(1, step % 10000000);

    const int watermark = iioWatermark(frequency, rate, burstSize, length);
    check(watermark >= 1 && watermark <= std::max(1, length),
          "a watermark lies within 1 and the length");

    std::vector<quint64> momentsUs;
    quint64 momentUs = 1000000;
    for (size_t i = 23; i + 1 < size; i += 2) {
        momentUs += quint64(data[i] | (data[i + 1] << 8));
        momentsUs.push_back(momentUs);
    }
    const quint64 toleranceUs = stepUs * toleranceSixteenths / 16;
    IioDataRatePace pace(stepUs, toleranceUs);
    pace.begin(data[18] & 0x80 ? 1000000 + stepUs : 0);
    bool anyTaken = false;
    quint64 lastTakenUs = 0;
    for (const quint64 scanUs : momentsUs) {
        if (!pace.isDue(scanUs))
            continue;
        if (anyTaken) {
            check(scanUs >= lastTakenUs, "the pace takes the scans in order");
            check(scanUs >= lastTakenUs + std::max<quint64>(1, stepUs / 2),
                  "the pace never takes two scans closer than half a step");
        }
        pace.taken(scanUs);
        check(!pace.isDue(scanUs), "the pace takes a scan once");
        anyTaken = true;
        lastTakenUs = scanUs;
    }

    IioStampJudge judge;
    IioScanRateMeter meter;
    meter.begin(momentsUs.empty() ? 0 : momentsUs.front());
    quint64 inWindow = 0;
    for (size_t i = 0; i < momentsUs.size(); ++i) {
        const quint64 readUs = momentsUs[i] + stepUs * (data[23 + 2 * i] & 1);
        const bool full = (data[24 + 2 * i] & 0x80) != 0;
        check(judge.judge(momentsUs[i], readUs, stepUs, full) == IioStampJudge::Verdict::Trusted,
              "stamps on the reads' clock, within the span, are trusted");
        inWindow = full ? 0 : inWindow + 1;
        if (const std::optional<double> counted = meter.count(1, readUs, full)) {
            check(std::isfinite(*counted) && *counted >= 0, "a counted rate is a finite number");
            check(*counted <= double(inWindow) * 1e6 / double(IioScanRateMeter::windowUs),
                  "a counted rate is no more than the scans of its window");
            inWindow = 0;
        }
    }

    const quint64 previousUs = data[18] & 0x40 ? momentsUs.empty() ? 0 : momentsUs.front() : 0;
    const std::vector<int> chosen = iioBurstSelection(momentsUs, stepUs, burstSize, previousUs);
    check(int(chosen.size()) <= std::max(0, burstSize), "a burst holds at most its size");
    for (size_t i = 0; i < chosen.size(); ++i) {
        check(chosen[i] >= 0 && size_t(chosen[i]) < momentsUs.size(),
              "a burst's scans are among those read");
        if (i > 0)
            check(chosen[i] > chosen[i - 1], "a burst's scans are in order");
        if (previousUs != 0)
            check(momentsUs[size_t(chosen[i])] > previousUs + stepUs / 2,
                  "no scan of a burst within half an interval of the reading before");
    }
    return 0;
}
