// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "childprocess.h"

#include <QDeadlineTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// The pointers borrow the strings' own buffers, so the vector must outlive them and stay unchanged
// until execve has used them. The null at the end is how execve finds the end of the list.
std::vector<char *> pointersTo(std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    for (QByteArray &string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Makes a single read of at most 4096 bytes, so call it once poll has reported the descriptor. At
// end of file it closes the descriptor and sets the caller's copy to -1, which later polls skip.
void readAvailable(int &fd, QByteArray &into)
{
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, int(count));
    } else if (count == 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment, Launch launch)
{
    std::vector<QByteArray> argv;
    const QString launcher = qEnvironmentVariable("TEST_LAUNCHER");
    // Put first, the launcher becomes argv[0], the file execve runs, and the program becomes its
    // first argument.
    if (!launcher.isEmpty() && launch == Launch::ThroughLauncher)
        argv.push_back(QFile::encodeName(launcher));
    argv.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        argv.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> envp;
    for (const QString &variable : environment.toStringList())
        envp.push_back(variable.toLocal8Bit());
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    const std::vector<char *> argvPointers = pointersTo(argv);
    const std::vector<char *> envpPointers = pointersTo(envp);

    int out[2];
    int err[2];
    // A failure here leaves m_pid at -1, so waitForFinished returns true at once with an exit code
    // of -1.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        // Returns only on failure. _exit then ends the child without running the exit handlers or
        // flushing the stdio buffers it copied from the parent.
        execve(argvPointers[0], argvPointers.data(), envpPointers.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has given up its write ends by now; while it held them, the reads would never
    // come to end of file.
    m_stdout = out[0];
    m_stderr = err[0];
    if (m_pid < 0) {
        ::close(m_stdout);
        ::close(m_stderr);
        m_stdout = m_stderr = -1;
    }
}

ChildProcess::~ChildProcess()
{
    if (!waitForFinished(0)) {
        signal(SIGKILL);
        waitForFinished(-1);
    }
    if (m_stdout >= 0)
        ::close(m_stdout);
    if (m_stderr >= 0)
        ::close(m_stderr);
}

// A hang-up without data also sets revents, and the read that follows finds the end of file. With
// both descriptors at -1 this merely sleeps for the timeout.
void ChildProcess::collect(int timeoutMsecs)
{
    pollfd fds[2] = { { m_stdout, POLLIN, 0 }, { m_stderr, POLLIN, 0 } };
    if (poll(fds, 2, timeoutMsecs) <= 0)
        return;
    if (fds[0].revents != 0)
        readAvailable(m_stdout, m_output);
    if (fds[1].revents != 0)
        readAvailable(m_stderr, m_errors);
}

// Reads between the checks on the child, which could otherwise block on a full pipe and never
// exit.
bool ChildProcess::waitForFinished(int msecs)
{
    const QDeadlineTimer deadline
        = msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(msecs));
    while (m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exitedNormally = WIFEXITED(status);
            m_exitCode = m_exitedNormally ? WEXITSTATUS(status) : -1;
            // Once reaped, the id may be given to another process, so signal must not use it
            // again.
            m_pid = -1;
            break;
        }
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        // Forever reports -1 and waits in slices of 50 ms; with 20 ms left, the slice is 20.
        collect(remaining < 0 ? 50 : int(qMin<qint64>(remaining, 50)));
    }
    // What the child wrote last; a grandchild holding the pipes does not hold us up for long.
    while (m_stdout >= 0 || m_stderr >= 0) {
        const int before = m_output.size() + m_errors.size();
        collect(200);
        if (m_output.size() + m_errors.size() == before && (m_stdout >= 0 || m_stderr >= 0))
            break;
    }
    return true;
}

bool ChildProcess::signal(int signalNumber)
{
    return m_pid > 0 && ::kill(m_pid, signalNumber) == 0;
}

void ChildProcess::closeStandardOutput()
{
    if (m_stdout >= 0)
        ::close(m_stdout);
    m_stdout = -1;
}

QByteArray ChildProcess::readAllStandardOutput()
{
    // The swap empties the member, so each call returns only what was collected since the last.
    QByteArray output;
    output.swap(m_output);
    return output;
}

QByteArray ChildProcess::readAllStandardError()
{
    QByteArray errors;
    errors.swap(m_errors);
    return errors;
}
