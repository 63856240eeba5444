#pragma once
// What the sequencer and waveaudio devices share: the render side's command ring and the
// position and serials it publishes back, and the UI side's state machine over them.

#include "Device.h"
#include "SpscRing.h"
#include "platform/audio/Source.h"

#include <atomic>
#include <cstddef>

namespace mci {

// The render side's report: where it stands and which commands it has applied and finished.
// Written only from mix(), read from the UI thread.
class ReportingSource : public audio::Source {
public:
    // `positionRate` is what positionFrame() counts in.
    explicit ReportingSource(int positionRate)
        : m_positionRate(positionRate)
    {
    }

    int positionRate() const { return m_positionRate; }
    int64_t positionFrame() const { return m_position.load(std::memory_order_acquire); }
    uint32_t appliedSerial() const { return m_applied.load(std::memory_order_acquire); }
    uint32_t endedSerial() const { return m_ended.load(std::memory_order_acquire); }

protected:
    // Render side only. The position goes out before the serial that makes it valid.
    int64_t lastPosition() const noexcept { return m_position.load(std::memory_order_relaxed); }
    void publishPosition(int64_t frame) noexcept
    {
        m_position.store(frame, std::memory_order_release);
    }
    void publishApplied(uint32_t serial) noexcept
    {
        m_serial = serial;
        m_applied.store(serial, std::memory_order_release);
    }
    void publishEnded() noexcept { m_ended.store(m_serial, std::memory_order_release); }

private:
    const int m_positionRate;
    uint32_t m_serial = 0; // the running command's; render side only
    std::atomic<int64_t> m_position { 0 };
    std::atomic<uint32_t> m_applied { 0 };
    std::atomic<uint32_t> m_ended { 0 };
};

// A ReportingSource that takes its commands through a fixed ring, so that the UI thread never
// waits for the callback and the callback never locks.
template <typename Command, std::size_t N> class CommandedSource : public ReportingSource {
public:
    using ReportingSource::ReportingSource;

    // UI thread. False when the ring is full.
    bool post(const Command& command) { return m_commands.push(command); }

protected:
    // Render side: hands each waiting command to `apply`, oldest first.
    template <typename Apply> void drainCommands(Apply&& apply) noexcept
    {
        while (m_commands.pop(m_incoming))
            apply(m_incoming);
    }

private:
    SpscRing<Command, N> m_commands;
    Command m_incoming; // popped into here: no large object on the callback's stack
};

// The UI side of a device whose sound is one ReportingSource, made at the first play. It
// keeps the mode and the position the last command asked for until the render side has
// applied that command, and turns the render side's end into a stop.
class SourceDevice : public Device {
public:
    int32_t positionMs() const final;
    Mode mode() const final;
    Error play(int32_t fromMs, int32_t toMs) final;
    Error stop(int32_t atMs) final;
    Error pause() final;
    Error resume() final;
    bool takeEnded() final;

protected:
    // Makes the source for the engine's `deviceRate`; the engine then mixes it. The device
    // keeps it and detaches it before anything it reads goes away.
    virtual ReportingSource* makeSource(int deviceRate) = 0;
    // Post the command carrying `serial`; false when the ring is full.
    virtual bool postPlay(uint32_t serial, int32_t fromMs, int32_t toMs) = 0;
    // `atMs` < 0 stands where the render side is.
    virtual bool postStop(uint32_t serial, int32_t atMs) = 0;

private:
    Error ensureSource();
    bool renderEnded() const;

    ReportingSource* m_attached = nullptr; // owned by the subclass
    uint32_t m_serial = 0;
    Mode m_mode = Mode::Stopped;
    int32_t m_requestedMs = 0; // where the last command put the position
    int32_t m_toMs = 0;
};

} // namespace mci
