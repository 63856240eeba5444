#pragma once
// A fixed-size single-producer single-consumer ring: the control side pushes, the render side
// pops. Neither side locks or allocates.

#include <array>
#include <atomic>
#include <cstddef>

namespace mci {

template <typename T, std::size_t N> class SpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");

public:
    // Producer only. False when the ring is full (the consumer has not run).
    bool push(const T& value)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == N)
            return false;
        m_slots[head % N] = value;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer only.
    bool pop(T& value) noexcept
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false;
        value = m_slots[tail % N];
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> m_slots {};
    std::atomic<std::size_t> m_head { 0 };
    std::atomic<std::size_t> m_tail { 0 };
};

} // namespace mci
