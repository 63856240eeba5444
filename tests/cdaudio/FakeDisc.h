#pragma once
// Discs the tests control: a drive whose tray and disc they change, and reads they can hold up.

#include "DiscImage.h"
#include "platform/cdaudio/Disc.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace discimage {

// A drive with a disc of the given tracks (the tones of DiscImage.h), or none.
class FakeDrive final : public cdaudio::Disc {
public:
    explicit FakeDrive(std::vector<int> trackSectors, cdaudio::DiscState state)
        : m_sectors(std::move(trackSectors))
        , m_state(state)
    {
    }

    // Any thread.
    void setState(cdaudio::DiscState state) { m_state = state; }
    int ejects() const { return m_ejects; }
    // While held, every read waits (the reader thread stalls in it, as on a scratched disc).
    void holdReads(bool hold)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = hold;
        }
        m_released.notify_all();
    }
    int readsWaiting() const { return m_waiting; }

    bool isImage() const override { return false; }
    cdaudio::DiscState state() override { return m_state; }
    std::optional<cdaudio::Toc> readToc() override
    {
        if (m_state != cdaudio::DiscState::Ready)
            return std::nullopt;
        cdaudio::Toc toc;
        int32_t at = 0;
        for (int n : m_sectors) {
            toc.tracks.push_back({ at, n, true });
            at += n;
        }
        toc.leadoutLba = at;
        return toc;
    }
    bool readSector(int32_t lba, int16_t* frames) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            m_released.wait(lock, [&] { return !m_hold; });
            --m_waiting;
        }
        int track = 0;
        int32_t start = 0;
        while (track + 1 < int(m_sectors.size()) && lba >= start + m_sectors[std::size_t(track)])
            start += m_sectors[std::size_t(track++)];
        for (int i = 0; i < kFrames; ++i) {
            const int16_t v = sampleOf(track + 1, int64_t(lba - start) * kFrames + i);
            frames[2 * i] = v;
            frames[2 * i + 1] = int16_t(-v);
        }
        return true;
    }
    bool eject() override
    {
        ++m_ejects;
        m_state = cdaudio::DiscState::DoorOpen;
        return true;
    }
    bool closeTray() override
    {
        m_state = cdaudio::DiscState::Ready;
        return true;
    }

private:
    const std::vector<int> m_sectors;
    std::atomic<cdaudio::DiscState> m_state;
    std::atomic<int> m_ejects { 0 };
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_hold = false;
    std::atomic<int> m_waiting { 0 };
};

} // namespace discimage
