// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#include "iio/sharing/iioshareddevice.h"

#include "iio/device/iiodevice.h"
#include "iio/device/iiosamplingfrequency.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Joining and leaving, one at a time in the program: a device is never set up while it is being
// put back.
QMutex &membershipMutex()
{
    static QMutex mutex;
    return mutex;
}

// The program's devices, by their folder, whatever path named them.
QHash<QByteArray, std::weak_ptr<IioSharedDevice>> &devices()
{
    static QHash<QByteArray, std::weak_ptr<IioSharedDevice>> devices;
    return devices;
}

} // namespace

int IioSharedDevice::Member::joinBuffer(const IioDevice &device, const QByteArray &node,
                                        const IioBuffer::Demand &demand, bool *opened)
{
    return join(device, node, demand, true, opened);
}

void IioSharedDevice::Member::joinAttributes(const IioDevice &device, double rate)
{
    bool opened = true;
    join(device, QByteArray(), { rate, 0 }, false, &opened);
}

int IioSharedDevice::Member::join(const IioDevice &device, const QByteArray &node,
                                  const IioBuffer::Demand &demand, bool buffered, bool *opened)
{
    leave();
    const QMutexLocker membership(&membershipMutex());
    const QByteArray folder = device.realFolder();
    if (folder.isEmpty()) {
        *opened = false;
        return ENOENT;
    }
    QHash<QByteArray, std::weak_ptr<IioSharedDevice>> &known = devices();
    for (auto it = known.begin(); it != known.end();)
        it = it->expired() ? known.erase(it) : std::next(it);
    std::shared_ptr<IioSharedDevice> shared = known.value(folder).lock();
    if (!shared) {
        shared = std::make_shared<IioSharedDevice>();
        known.insert(folder, shared);
    }
    const int id = shared->m_nextId++;
    int wakeFd = -1;
    if (const int error = shared->add(device, node, { id, demand, buffered, 0 }, opened, &wakeFd))
        return error;
    m_shared = std::move(shared);
    m_id = id;
    m_readsBuffer = buffered;
    m_wakeFd = wakeFd;
    return 0;
}

int IioSharedDevice::Member::changeDemand(const IioBuffer::Demand &demand)
{
    if (!m_shared)
        return EBADF;
    const QMutexLocker membership(&membershipMutex());
    return m_shared->change(m_id, demand);
}

void IioSharedDevice::Member::leave()
{
    if (!m_shared)
        return;
    {
        const QMutexLocker membership(&membershipMutex());
        m_shared->remove(m_id);
    }
    m_shared.reset();
    m_id = 0;
    m_readsBuffer = false;
    m_wakeFd = -1;
}

int IioSharedDevice::Member::read(std::vector<Scan> *scans, int burstSize, BufferState *state)
{
    return m_shared && m_readsBuffer ? m_shared->read(m_id, scans, burstSize, state) : EBADF;
}

bool IioSharedDevice::Member::hasDeviceTimestamps() const
{
    if (!m_shared)
        return false;
    const QMutexLocker locker(&m_shared->m_mutex);
    return m_shared->m_state.deviceTimestamps;
}

std::optional<double> IioSharedDevice::Member::samplingFrequency() const
{
    if (!m_shared)
        return std::nullopt;
    const QMutexLocker locker(&m_shared->m_mutex);
    return m_shared->m_state.samplingFrequency;
}

bool IioSharedDevice::Member::isSetByAnotherProgram() const
{
    if (!m_shared)
        return false;
    const QMutexLocker locker(&m_shared->m_mutex);
    return m_shared->m_state.setByAnotherProgram;
}

// A demand the device does not meet yet sets it up anew for all; refused, it is set up again as
// it was, for the others. Called, as remove() and change(), under the membership lock: the
// device's own lock is taken only to change what its readers share.
int IioSharedDevice::add(const IioDevice &device, const QByteArray &node, Reader reader,
                         bool *opened, int *wakeFd)
{
    *opened = true;
    if (reader.buffered)
        m_node = node;
    if (m_readers.empty()) {
        m_device = device;
        m_elsewhere = m_record.claim(device) == IioSettingsRecord::Claim::HeldElsewhere;
    }
    // Another program has the device changed: its node is busy, whether it holds it open or not.
    if (m_elsewhere && reader.buffered) {
        *opened = false;
        if (m_readers.empty())
            m_elsewhere = false;
        return EBUSY;
    }
    if (reader.buffered)
        openWake(&reader);
    {
        const QMutexLocker locker(&m_mutex);
        reader.taken = m_nextSequence - 1;
        m_readers.push_back(reader);
    }
    // The buffer's node, also for one that reads the attributes: a faster one sets the buffer up
    // anew for the others.
    const int error = settle(device, m_node, opened);
    if (error == 0) {
        watchNode(m_readers.back());
        *wakeFd = m_readers.back().wakeFd;
        return 0;
    }
    {
        const QMutexLocker locker(&m_mutex);
        closeWake(&m_readers.back());
        m_readers.pop_back();
    }
    bool reopened = false;
    settle(m_device, m_node, &reopened);
    return error;
}

void IioSharedDevice::remove(int id)
{
    {
        const QMutexLocker locker(&m_mutex);
        const auto reader = readerOf(id);
        if (reader != m_readers.end()) {
            closeWake(&*reader);
            m_readers.erase(reader);
        }
    }
    bool opened = false;
    settle(m_device, m_node, &opened);
}

// A reader's demand is its members' to change, under the membership lock; read() never looks at it.
int IioSharedDevice::change(int id, const IioBuffer::Demand &demand)
{
    const auto reader = readerOf(id);
    if (reader == m_readers.end())
        return EBADF;
    const IioBuffer::Demand before = reader->demand;
    reader->demand = demand;
    bool opened = true;
    const int error = settle(m_device, m_node, &opened);
    if (error != 0) {
        reader->demand = before;
        settle(m_device, m_node, &opened);
    }
    return error;
}

// Without an epoll set or an eventfd (a descriptor limit reached), the reader has no wake and is
// read at its ticks.
void IioSharedDevice::openWake(Reader *reader)
{
    reader->wakeFd = epoll_create1(EPOLL_CLOEXEC);
    reader->told = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event told {};
    told.events = EPOLLIN;
    if (reader->wakeFd < 0 || reader->told < 0
        || epoll_ctl(reader->wakeFd, EPOLL_CTL_ADD, reader->told, &told) != 0)
        closeWake(reader);
}

void IioSharedDevice::closeWake(Reader *reader)
{
    for (int *fd : { &reader->wakeFd, &reader->told }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    reader->isTold = false;
}

// Already there, it stays.
void IioSharedDevice::watchNode(const Reader &reader) const
{
    if (reader.wakeFd < 0 || !m_buffer.isRunning())
        return;
    epoll_event node {};
    node.events = EPOLLIN;
    epoll_ctl(reader.wakeFd, EPOLL_CTL_ADD, m_buffer.node(), &node);
}

std::vector<IioSharedDevice::Reader>::iterator IioSharedDevice::readerOf(int id)
{
    return std::find_if(m_readers.begin(), m_readers.end(),
                        [id](const Reader &reader) { return reader.id == id; });
}

// Everything written undone, the buffer's last. Its readers find no buffer meanwhile.
void IioSharedDevice::putBack()
{
    {
        const QMutexLocker locker(&m_mutex);
        m_settingUp = true;
        m_queue.clear();
        m_state = Member::BufferState();
    }
    // Out of the readers' sets before it closes: a copy of the descriptor (a child of a fork)
    // would keep it there.
    if (m_buffer.isRunning()) {
        for (const Reader &reader : m_readers) {
            if (reader.wakeFd >= 0)
                epoll_ctl(reader.wakeFd, EPOLL_CTL_DEL, m_buffer.node(), nullptr);
        }
    }
    m_buffer.stop();
    m_frequencyChanges.restore();
    m_demand = IioBuffer::Demand();
}

// The device as its readers need it: its buffer running, for the fastest of them and the
// longest wait, while one reads it; else its sampling frequency, for the fastest; and as it was
// found without any. The writes happen outside the device's lock, so that a reader never waits
// for them: it finds no scans until the new set-up is in.
int IioSharedDevice::settle(const IioDevice &device, const QByteArray &node, bool *opened)
{
    IioBuffer::Demand wanted;
    bool buffered = false;
    for (const Reader &reader : m_readers) {
        wanted = wanted.with(reader.demand);
        buffered = buffered || reader.buffered;
    }
    if (m_readers.empty()) {
        putBack();
        m_record.end();
        m_elsewhere = false;
        const QMutexLocker locker(&m_mutex);
        m_settingUp = false;
        return 0;
    }
    if (buffered && m_buffer.isRunning() && m_demand.covers(wanted))
        return 0;
    if (!buffered && !m_buffer.isRunning() && m_demand.samplingRate >= wanted.samplingRate)
        return 0;
    putBack();
    int error = 0;
    Member::BufferState state;
    if (buffered) {
        // Claimed before anything is written: where another program holds the node, nothing is.
        const int fd = ::open(node.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *opened = false;
            error = errno;
        } else {
            m_record.begin(device);
            error = m_buffer.start(device, fd, wanted);
        }
        if (error == 0) {
            m_demand = wanted;
            state = { m_buffer.hasDeviceTimestamps(), m_buffer.samplingFrequency(),
                      m_buffer.length() };
        }
    } else {
        const IioSamplingFrequencyChoice frequency
            = IioSamplingFrequencyChoice::of(device, wanted.samplingRate);
        if (!m_elsewhere && !beginWithoutBuffer(device))
            m_elsewhere = true;
        state.samplingFrequency
            = m_elsewhere ? frequency.before : frequency.applied(&m_frequencyChanges);
        state.setByAnotherProgram = m_elsewhere;
        m_demand = { wanted.samplingRate, 0 };
    }
    {
        const QMutexLocker locker(&m_mutex);
        m_state = state;
        m_settingUp = false;
    }
    // A new node, for every reader's set.
    if (error == 0 && buffered) {
        for (const Reader &reader : m_readers)
            watchNode(reader);
    }
    return error;
}

// What a program that is gone left is put back only while no other program reads the device:
// while this one holds its node, where it has one. False where another program holds it.
bool IioSharedDevice::beginWithoutBuffer(const IioDevice &device)
{
    const QByteArray node = m_record.hasLeftOver() ? device.node() : QByteArray();
    const int fd
        = node.isEmpty() ? -1 : ::open(node.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && !node.isEmpty() && errno == EBUSY)
        return false;
    m_record.begin(device);
    if (fd >= 0)
        ::close(fd);
    return true;
}

// One lock a tick: the state comes with the scans.
int IioSharedDevice::read(int id, std::vector<Scan> *scans, int burstSize,
                          Member::BufferState *state)
{
    const QMutexLocker locker(&m_mutex);
    const auto reader = readerOf(id);
    if (reader == m_readers.end())
        return EBADF;
    // Set up anew by another member right now: nothing to read, and nothing missed.
    if (m_settingUp) {
        scans->clear();
        *state = m_state;
        state->settingUp = true;
        return 0;
    }
    if (!m_buffer.isRunning())
        return EBADF;
    *state = m_state;
    // A burst is chosen from all that came; it may not keep more than the device does.
    const int newest = burstSize > 1 ? std::max(burstSize, m_buffer.length()) : 1;
    const bool alone = std::count_if(m_readers.begin(), m_readers.end(),
                                     [](const Reader &reader) { return reader.buffered; })
        == 1;
    if (reader->isTold) {
        quint64 count = 0;
        while (::read(reader->told, &count, sizeof count) < 0 && errno == EINTR) { }
        reader->isTold = false;
    }
    // Alone, a reader takes what waits straight from the node.
    if (alone) {
        m_queue.clear();
        const int error = m_buffer.read(scans, newest);
        state->foundFull = m_buffer.lastReadFoundItFull();
        state->arrived = m_buffer.lastReadCount();
        return error;
    }
    if (const int error = m_buffer.read(&m_fresh, m_buffer.length()))
        return error;
    state->foundFull = m_buffer.lastReadFoundItFull();
    for (const Scan &scan : m_fresh)
        m_queue.push_back({ scan, m_nextSequence++ });
    // The node is quiet now for the others: they are woken for what it gave.
    if (!m_fresh.empty()) {
        for (Reader &other : m_readers) {
            if (other.id == id || !other.buffered || other.isTold || other.told < 0)
                continue;
            const quint64 one = 1;
            other.isTold = ::write(other.told, &one, sizeof one) == sizeof one;
        }
    }
    // What no reader could take any more: more than the device itself keeps.
    while (int(m_queue.size()) > m_buffer.length())
        m_queue.pop_front();

    scans->clear();
    const auto first = std::upper_bound(
        m_queue.begin(), m_queue.end(), reader->taken,
        [](quint64 taken, const Queued &queued) { return taken < queued.sequence; });
    state->arrived = int(m_queue.end() - first);
    const auto from = m_queue.end() - std::min<std::ptrdiff_t>(newest, m_queue.end() - first);
    for (auto it = from; it != m_queue.end(); ++it)
        scans->push_back(it->scan);
    reader->taken = m_nextSequence - 1;

    quint64 takenByAll = reader->taken;
    for (const Reader &other : m_readers) {
        if (other.buffered)
            takenByAll = std::min(takenByAll, other.taken);
    }
    while (!m_queue.empty() && m_queue.front().sequence <= takenByAll)
        m_queue.pop_front();
    return 0;
}
