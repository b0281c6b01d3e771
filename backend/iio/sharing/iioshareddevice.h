// SPDX-FileCopyrightText: 2026 The linuxsys accelerometer authors
// SPDX-License-Identifier: MIT

#ifndef IIOSHAREDDEVICE_H
#define IIOSHAREDDEVICE_H

#include "iio/buffer/iiobuffer.h"
#include "iio/device/iioattribute.h"
#include "iio/device/iiosettingsrecord.h"

#include <QByteArray>
#include <QMutex>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// A device as every sensor of the program that names it shares it: the kernel lets one opener
// have its node, and a setting is the device's, not a sensor's. Its buffer is set up when the
// first sensor that reads it joins, and set up anew for one that asks for more than it gives;
// sensors that read its attributes share its sampling frequency, set for the fastest of them.
// What was changed is put back when the last one leaves, and recorded on disk meanwhile
// (IioSettingsRecord); joining and leaving take turns in the program, so that no set-up ever
// meets a clean-up. Each sensor takes the scans that came
// since its own read before. Its members may live on any threads.
class IioSharedDevice
{
public:
    using Scan = IioBuffer::Scan;

    // One sensor's part in the device it names.
    class Member
    {
    public:
        Member() = default;
        ~Member() { leave(); }
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;

        // Joins the program's device as one that reads its buffer through `node`, set up as
        // `demand` asks: 0, or the errno of the failure, with the device left as it was for the
        // others. A failure to open the node has *opened false.
        int joinBuffer(const IioDevice &device, const QByteArray &node,
                       const IioBuffer::Demand &demand, bool *opened);
        // Joins it as one that reads its attributes, `rate` times a second: its sampling
        // frequency is set for that rate if no other member asks for more. It never fails.
        void joinAttributes(const IioDevice &device, double rate);
        // What this member asks of the device from now on: set up anew where the device does not
        // give it yet. 0, or the errno of a failure, the device then as it was.
        int changeDemand(const IioBuffer::Demand &demand);
        // The last one to leave puts the device back.
        void leave();
        bool isJoined() const { return m_shared != nullptr; }

        // What the device's buffer is set up as when it is read.
        struct BufferState
        {
            bool deviceTimestamps = false;
            std::optional<double> samplingFrequency;
            // The scans it keeps, at least.
            int length = 0;
            // Being set up anew for another member: no scans for now, and none missed.
            bool settingUp = false;
            // Read without a write: another program has the device changed.
            bool setByAnotherProgram = false;
            // This read found the buffer full: its newest scan may be as old as the buffer is
            // long, or older.
            bool foundFull = false;
            // The scans that came for this member since its read before, taken or not.
            int arrived = 0;
        };

        // The scans that came since this member's read before, oldest first: the newest, or
        // with `burstSize` above 1 all the device keeps (at least that many). 0, or the errno;
        // *state as the buffer is set up, taken with the scans.
        int read(std::vector<Scan> *scans, int burstSize, BufferState *state);
        bool hasDeviceTimestamps() const;
        // What the device samples at; nothing where it states none.
        std::optional<double> samplingFrequency() const;
        // Read as another program has the device set up, which it holds changed: nothing is
        // written for this member.
        bool isSetByAnotherProgram() const;
        // For a member that reads the buffer, a descriptor that becomes readable when scans wait
        // for it: when the node wakes, or when another member took scans off it that this one
        // has not read. -1 for any other. It stays the same while the member is joined, also
        // when the buffer is set up anew.
        int wakeDescriptor() const { return m_wakeFd; }

    private:
        int join(const IioDevice &device, const QByteArray &node, const IioBuffer::Demand &demand,
                 bool buffered, bool *opened);

        std::shared_ptr<IioSharedDevice> m_shared;
        int m_id = 0;
        bool m_readsBuffer = false;
        int m_wakeFd = -1;
    };

private:
    struct Queued
    {
        Scan scan;
        quint64 sequence;
    };
    struct Reader
    {
        int id;
        IioBuffer::Demand demand;
        bool buffered;
        // The last scan it took.
        quint64 taken;
        // For one that reads the buffer: an epoll set of the node and of `told`, an eventfd that
        // another reader signals when it queued scans for this one.
        int wakeFd = -1;
        int told = -1;
        bool isTold = false;
    };

    int add(const IioDevice &device, const QByteArray &node, Reader reader, bool *opened,
            int *wakeFd);
    void remove(int id);
    int change(int id, const IioBuffer::Demand &demand);
    std::vector<Reader>::iterator readerOf(int id);
    void putBack();
    int settle(const IioDevice &device, const QByteArray &node, bool *opened);
    bool beginWithoutBuffer(const IioDevice &device);
    void watchNode(const Reader &reader) const;
    static void openWake(Reader *reader);
    static void closeWake(Reader *reader);
    int read(int id, std::vector<Scan> *scans, int burstSize, Member::BufferState *state);

    // Held only to change or read what the readers share: the readers, the queue and the state.
    // The device itself is set up and put back outside it, under the program's membership lock,
    // while m_settingUp tells the readers to leave the buffer alone.
    mutable QMutex m_mutex;
    bool m_settingUp = false;
    Member::BufferState m_state;
    IioDevice m_device;
    QByteArray m_node;
    IioBuffer m_buffer;
    // What the buffer, or else the sampling frequency, is set up for.
    IioBuffer::Demand m_demand;
    IioAttributeChanges m_frequencyChanges;
    // What the device was, for the next run should this one be killed.
    IioSettingsRecord m_record;
    // Another program holds the device changed: it is read as it is, and never written.
    bool m_elsewhere = false;
    std::vector<Reader> m_readers;
    int m_nextId = 1;
    // What some reader of the buffer has not taken yet.
    std::deque<Queued> m_queue;
    quint64 m_nextSequence = 1;
    std::vector<Scan> m_fresh;
};

#endif
