// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "toolstart.h"

#include "projectversion.h"

#include <QCoreApplication>

#include <cstdio>

// Sets the application name that say() later reads for its prefix, so call this before any
// message.
void startTool(const QString &name, const QString &description, QCommandLineParser *parser)
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QLatin1String(projectVersion));
    parser->setApplicationDescription(description);
    // This only registers the options; the caller still has to run the parser.
    parser->addHelpOption();
    parser->addVersionOption();
}

void say(const QString &message)
{
    // The temporary buffers behind qPrintable last until fprintf returns.
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message));
}

int fail(const QString &message, int exitCode)
{
    say(message);
    // Nothing exits here: the caller must return this status itself.
    return exitCode;
}
