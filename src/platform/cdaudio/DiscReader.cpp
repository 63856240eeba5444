#include "DiscReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace cdaudio {

namespace {

    using Clock = std::chrono::steady_clock;
    // A drive is asked for its tray state this often while nothing is read, which is how a disc
    // put in later is seen.
    constexpr auto kDrivePoll = std::chrono::milliseconds(200);
    // How soon the reader looks again at a full ring: soon while it still holds sectors of an
    // older request, which the callback drops at its next period; else once the ring has
    // room for a burst: 200 ms is 15 of its 256 sectors, and few wake-ups cost little CPU.
    constexpr auto kNewRequestWait = std::chrono::milliseconds(1);
    constexpr auto kRingFullWait = std::chrono::milliseconds(200);
    constexpr auto kIdleWait = std::chrono::milliseconds(100);
    // Slots a request leaves free while it reads ahead, so that the next one (Next, a seek)
    // has its first sectors in the ring behind the old ones before the engine's next period,
    // which then drops the old ones and plays the new place without a silent period.
    constexpr std::size_t kReservedSectors = 8; // about 107 ms, more than a period

} // namespace

DiscReader::DiscReader(Disc& disc, CdShared& shared)
    : m_disc(disc)
    , m_shared(shared)
    , m_toc(shared.disc.toc)
    , m_state(shared.disc.state)
    , m_thread([this] { run(); })
{
}

DiscReader::~DiscReader()
{
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.command.quit = true;
    }
    m_shared.wake.notify_all();
    m_thread.join();
}

void DiscReader::pollDrive(bool force)
{
    DiscState state = m_disc.state();
    std::optional<Toc> toc;
    const bool changed = force || state != m_state;
    if (state == DiscState::Ready && (changed || m_toc.tracks.empty())) {
        toc = m_disc.readToc();
        if (!toc || toc->tracks.empty())
            state = DiscState::NotResponding;
    }
    if (!changed && !toc)
        return;
    m_state = state;
    m_toc = state == DiscState::Ready && toc ? std::move(*toc) : Toc {};
    std::lock_guard lock(m_shared.mutex);
    m_shared.disc.state = m_state;
    m_shared.disc.toc = m_toc;
    ++m_shared.disc.serial;
}

bool DiscReader::readNext()
{
    if (m_state != DiscState::Ready)
        return false;
    // Data tracks are stepped over.
    for (const TrackInfo& t : m_toc.tracks) {
        if (!t.audio && m_next >= t.startLba && m_next < t.startLba + t.sectors)
            m_next = t.startLba + t.sectors;
    }
    if (m_next >= m_to) {
        if (!m_done) {
            m_shared.readDone.store(m_generation, std::memory_order_release);
            m_done = true;
        }
        return false;
    }
    const std::size_t held = m_shared.ring.size();
    const bool older = held > m_written; // sectors of an earlier request are still ahead
    if (!older && held + kReservedSectors >= kRingSectors)
        return false;
    Sector* slot = m_shared.ring.writeSlot();
    if (!slot)
        return false;
    if (!m_disc.readSector(m_next, slot->frames))
        std::memset(slot->frames, 0, sizeof slot->frames); // an unreadable sector plays silent
    slot->generation = m_generation;
    slot->lba = m_next;
    m_shared.ring.commit();
    ++m_next;
    ++m_written;
    if (m_waitShown != CdShared::Reading) {
        m_shared.readerWait.store(pack(m_generation, CdShared::Reading), std::memory_order_release);
        m_waitShown = CdShared::Reading;
    }
    return true;
}

void DiscReader::run()
{
    auto lastPoll = Clock::now();
    std::unique_lock lock(m_shared.mutex);
    for (;;) {
        auto& command = m_shared.command;
        if (command.quit)
            return;
        if (command.generation != m_generation) {
            m_generation = command.generation;
            m_next = int32_t(command.fromFrame / kFramesPerSector);
            m_to = command.toLba;
            m_done = false;
            m_written = 0;
            m_waitShown = CdShared::Reading;
            m_shared.readerWait.store(
                pack(m_generation, CdShared::Reading), std::memory_order_release);
        }
        const bool eject = std::exchange(command.eject, false);
        const bool closeTray = std::exchange(command.closeTray, false);
        lock.unlock();

        bool poll = false;
        if (eject || closeTray) {
            if (eject)
                m_disc.eject();
            else
                m_disc.closeTray();
            poll = true;
        }
        if (!m_disc.isImage() && (poll || Clock::now() - lastPoll >= kDrivePoll)) {
            pollDrive(poll); // after an eject, even a refused one, the UI learns the truth
            lastPoll = Clock::now();
        }
        const bool read = readNext();

        lock.lock();
        if (read)
            continue; // straight on, after a look at the commands
        const uint32_t generation = m_generation;
        const bool waiting = !m_done && m_state == DiscState::Ready; // for room in the ring
        // Sectors of this request can only leave the ring after the older ones before them.
        const bool older = m_shared.ring.size() > m_written;
        const auto wait = !waiting ? kIdleWait : older ? kNewRequestWait : kRingFullWait;
        const auto why = !waiting ? CdShared::Reading
            : older               ? CdShared::Blocked
                                  : CdShared::Resting;
        if (why != m_waitShown) {
            m_shared.blockedAt.store(m_shared.ring.popped(), std::memory_order_relaxed);
            m_shared.readerWait.store(pack(m_generation, why), std::memory_order_release);
            m_waitShown = why;
        }
        m_shared.wake.wait_for(lock, wait, [&] {
            return command.quit || command.eject || command.closeTray
                || command.generation != generation;
        });
    }
}

} // namespace cdaudio
