// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "backendconfiguration.h"

#include "iio/device/iiodevice.h"
#include "iio/source/iiodevicesource.h"
#include "linefile/linefilesource.h"

#include <QFile>
#include <QString>

namespace {

// The result is never 0. "2.5" fails toInt, so it warns and gives 1; "0" converts but gives 1
// without a word, as does an unset variable, which reads as empty text; "-4" passes as -4.
float dataDivisorFromEnvironment()
{
    const QString text = QString::fromLatin1(qgetenv("QT_ACCEL_DATADIVISOR"));
    bool ok = false;
    const int divisor = text.toInt(&ok);
    if (ok && divisor != 0)
        return float(divisor);
    // 0 is documented as 1; anything else that is no whole number is a mistake worth a word.
    if (!ok && !text.isEmpty())
        qWarning("Could not use the divisor \"%s\": not a whole number, dividing by 1",
                 qUtf8Printable(text));
    return 1;
}

// An unset variable and one set to nothing look alike here, and both give a comma.
QString delimiterFromEnvironment()
{
    const QString delimiter = QString::fromUtf8(qgetenv("QT_ACCEL_DELIMITER"));
    return delimiter.isEmpty() ? QStringLiteral(",") : delimiter;
}

} // namespace

// The device comes last because its offer is built from the path, the divisor and the matrix
// gathered before it.
BackendConfiguration BackendConfiguration::fromEnvironment()
{
    BackendConfiguration configuration;
    configuration.filePath = qgetenv("QT_ACCEL_FILEPATH");
    configuration.lineParser
        = SampleLineParser(delimiterFromEnvironment(), dataDivisorFromEnvironment());
    const QString mountMatrix = QString::fromLatin1(qgetenv("QT_ACCEL_MOUNT_MATRIX"));
    if (!mountMatrix.isEmpty()) {
        configuration.mountMatrix = MountMatrix::fromText(mountMatrix);
        // Raised only for text that was set but did not parse: an unset matrix leaves the optional
        // empty too, and the flag tells the two apart.
        configuration.mountMatrixInvalid = !configuration.mountMatrix;
    }
    if (!configuration.filePath.isEmpty())
        configuration.device = IioDeviceOffer::of(
            configuration.filePath, configuration.lineParser.divisor(), configuration.mountMatrix);
    return configuration;
}

bool BackendConfiguration::canDeliverBursts() const
{
    return device && device->canDeliverBursts;
}

std::optional<IioOutputRange> BackendConfiguration::outputRange() const
{
    return device ? device->outputRange : std::nullopt;
}

QString BackendConfiguration::description() const
{
    if (filePath.isEmpty())
        return QString();
    if (device)
        return device->description;
    return QStringLiteral("sample file ") + QFile::decodeName(filePath);
}

// A device found when the configuration was read settles the choice; only without one is the path
// looked up again, on each call. The interval and the burst size go to the device source alone,
// which learns whether a matrix was set, not the matrix itself.
std::shared_ptr<AccelerationSource> BackendConfiguration::source(int intervalMs,
                                                                 int burstSize) const
{
    if (filePath.isEmpty())
        return nullptr;
    // The environment's matrix replaces the device's own.
    if (device || IioDevice::named(filePath).isAccelerometer())
        return std::make_shared<IioDeviceSource>(filePath, lineParser.divisor(),
                                                 mountMatrix.has_value(), intervalMs, burstSize);
    return std::make_shared<LineFileSource>(filePath, lineParser);
}
