// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef TOOLSTART_H
#define TOOLSTART_H

#include <QCommandLineParser>
#include <QString>

// What every tool does first: its name and the project's version, its description, and the help
// and version options of `parser`. Called once the application object is made.
void startTool(const QString &name, const QString &description, QCommandLineParser *parser);

// On standard error, where a tool tells the user what goes on: "<tool>: <message>".
void say(const QString &message);

// Tells `message`, and gives the exit status for it.
int fail(const QString &message, int exitCode);

#endif
