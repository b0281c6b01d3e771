// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSCANTYPE_H
#define IIOSCANTYPE_H

#include <QtGlobal>

#include <optional>

// How one channel of an industrial-I/O device's buffer is stored in a scan, as its
// scan_elements/<channel>_type states it: "[be|le]:[s|u]bits/storagebits[Xrepeat]>>shift", for
// example "le:s12/16>>4", a signed 12-bit value in the upper bits of a little-endian 16-bit word.
// A value, used on any thread.
struct IioScanType
{
    bool bigEndian = false;
    bool isSigned = false;
    int bits = 0;
    int storageBits = 0;
    int repeat = 1;
    int shift = 0;

    // Nothing unless the text, with blanks or a line feed around it, is such a type that can be
    // unpacked: 8, 16, 32 or 64 storage bits, holding the bits after the shift.
    static std::optional<IioScanType> fromText(const char *text, int length);

    // The bytes the channel takes in a scan, each of its repetitions counted.
    int sizeInScan() const { return storageBits / 8 * repeat; }
    // The value of its first repetition, which begins at `storage`: converted from the device's
    // byte order, shifted, masked to its bits, and sign-extended where it is signed.
    qint64 valueAt(const uchar *storage) const;
};

#endif
