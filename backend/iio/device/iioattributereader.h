// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOATTRIBUTEREADER_H
#define IIOATTRIBUTEREADER_H

#include "iio/device/iiodevice.h"

#include <QtGlobal>

// A device's three raw attributes, kept open and read at each tick like a line file. Owned by its
// source, on the thread that reads it; it owns its descriptors, and moves, never copies.
class IioAttributeReader
{
public:
    enum class Outcome {
        Values,
        // An axis's text is no number: nothing this tick.
        NotANumber,
        Failed,
    };

    IioAttributeReader() = default;
    ~IioAttributeReader();
    IioAttributeReader(IioAttributeReader &&other) noexcept;
    IioAttributeReader &operator=(IioAttributeReader &&other) noexcept;
    IioAttributeReader(const IioAttributeReader &) = delete;
    IioAttributeReader &operator=(const IioAttributeReader &) = delete;

    // 0, or the errno of the failure, with nothing open.
    int open(const IioDevice &device);
    // Whether a read may wait for a driver: the attributes are not on a local disk or in memory.
    bool readsMayBlock() const { return m_readsMayBlock; }
    // All three axes of one tick, or none: never a mix of fresh and failed ones. The errno of a
    // failure in *error.
    Outcome read(double raw[3], int *error) const;
    // An attribute written anew as a new file renamed over the old one, as test beds such as
    // umockdev write them, is opened again.
    void reopenReplaced(const IioDevice &device);

private:
    void close();

    int m_fds[3] = { -1, -1, -1 };
    // Which files they are, to notice one replaced by a new file.
    quint64 m_devices[3] = {};
    quint64 m_inodes[3] = {};
    bool m_readsMayBlock = false;
};

#endif
