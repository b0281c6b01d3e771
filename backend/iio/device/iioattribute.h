// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOATTRIBUTE_H
#define IIOATTRIBUTE_H

#include <QByteArray>
#include <QVector>

#include <optional>

// A driver's attribute of a few bytes, read whole: 0, or the errno of the failure.
int readIioAttribute(const QByteArray &path, QByteArray *text);
// Written as a shell writes it, truncated first, in one write: 0, or the errno of the failure.
int writeIioAttribute(const QByteArray &path, const QByteArray &text);

// An attribute that holds one number.
std::optional<double> readIioNumber(const QByteArray &path);

// The attributes a sensor wrote, with what they held before, so that they can be put back.
// Owned by what wrote them, on its thread.
class IioAttributeChanges
{
public:
    // Writes the value unless the attribute holds it already, and notes what it held: 0, or the
    // errno of the failure, with nothing changed.
    int write(const QByteArray &path, const QByteArray &value);
    // Puts every written attribute back, the last written first, and forgets them.
    void restore();
    bool isEmpty() const { return m_changes.isEmpty(); }

private:
    struct Change
    {
        QByteArray path;
        QByteArray before;
    };

    QVector<Change> m_changes;
};

#endif
