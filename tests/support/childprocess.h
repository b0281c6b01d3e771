// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <sys/types.h>

// A program of the build started for a test, through TEST_LAUNCHER (the emulator of a cross
// build) when that is set. Plain fork and exec rather than QProcess: inside a program emulated by
// qemu-user QProcess loses track of its child (its id reads -1, and signalling -1 reaches every
// process there is). The child is only ever signalled under the id fork gave.
class ChildProcess
{
public:
    enum class Launch { ThroughLauncher, Directly };

    // Directly: a program of the machine itself, not of the build.
    ChildProcess(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment, Launch launch = Launch::ThroughLauncher);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Collects the output meanwhile; false when the child is still running after msecs.
    bool waitForFinished(int msecs = 60000);
    // False when the child has ended already.
    bool signal(int signalNumber);
    // Nobody reads the child's standard output any more, as after `| head -1`.
    void closeStandardOutput();

    bool exitedNormally() const { return m_exitedNormally; }
    int exitCode() const { return m_exitCode; }
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();

private:
    void collect(int timeoutMsecs);

    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    QByteArray m_output;
    QByteArray m_errors;
    bool m_exitedNormally = false;
    int m_exitCode = -1;
};

#endif
