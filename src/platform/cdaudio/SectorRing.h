#pragma once
// The sectors between the reader thread and the engine's callback: a fixed single-producer
// single-consumer ring, allocated once. Neither side locks or allocates.

#include "platform/cdaudio/Disc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace cdaudio {

struct Sector {
    uint32_t generation = 0; // the play request it was read for
    int32_t lba = 0;
    int16_t frames[2 * kFramesPerSector]; // interleaved stereo, host order
};

class SectorRing {
public:
    explicit SectorRing(std::size_t capacity) // a power of two
        : m_slots(new Sector[capacity])
        , m_mask(capacity - 1)
    {
    }

    // Producer: the slot to fill next, or null while the ring is full; commit() publishes it.
    Sector* writeSlot()
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) > m_mask)
            return nullptr;
        return &m_slots[head & m_mask];
    }
    void commit()
    {
        m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer: the oldest sector, or null while the ring is empty; pop() hands it back.
    const Sector* front() const noexcept
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[tail & m_mask];
    }
    // Consumer: the i-th oldest sector, or null past the newest.
    const Sector* at(std::size_t i) const noexcept
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (i >= m_head.load(std::memory_order_acquire) - tail)
            return nullptr;
        return &m_slots[(tail + i) & m_mask];
    }
    void pop() noexcept
    {
        m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Either side, as diagnostics: sectors in the ring, and how many have left it so far.
    std::size_t popped() const { return m_tail.load(std::memory_order_acquire); }
    std::size_t size() const
    {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
    }

private:
    std::unique_ptr<Sector[]> m_slots;
    const std::size_t m_mask;
    std::atomic<std::size_t> m_head { 0 };
    std::atomic<std::size_t> m_tail { 0 };
};

} // namespace cdaudio
