#pragma once

#include "utilities/WorkerWake.h"

#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

// Fixed-capacity ring of owned heap objects between exactly one pushing thread and one taking thread,
// with no lock. The queue that hands every owned object from one thread to another.
//
// Ownership: an element belongs to the queue from a successful Push until Pop hands it back as a
// std::unique_ptr; elements still queued are deleted (as T) by Clear and by the destructor. A refused
// Push leaves the element with the caller, who logs and lets it go.
//
// One slot always stays free so that a full ring can be told from an empty one: the queue holds at most
// capacity - 1 elements (9999 with the capacity used everywhere). Push refuses instead of overwriting.
//
// Clear, PopAll, Reset and SetTakerWake are for when no other thread uses the queue (set-up, shutdown,
// destruction).
template <class T>
class CCircularBuffer final {
    // Elements are deleted as T: a class family queued through its base needs a virtual destructor there.
    static_assert(std::has_virtual_destructor_v<T> || !std::is_polymorphic_v<T>,
                  "a polymorphic element type needs a virtual destructor");

public:
    static constexpr int kDefaultCapacity = 10000;

    // A capacity below 2 is raised to 2 (a ring of one slot could hold nothing).
    explicit CCircularBuffer(int capacity = kDefaultCapacity);
    ~CCircularBuffer();
    CCircularBuffer(const CCircularBuffer&) = delete;
    CCircularBuffer& operator=(const CCircularBuffer&) = delete;

    // Pushing thread only. True: the queue took the element and `element` is null. False (queue full, or
    // `element` null): nothing changed and the caller still owns `element`.
    [[nodiscard]] bool Push(std::unique_ptr<T>& element);

    // Taking thread only. The oldest element, or null when the queue is empty.
    std::unique_ptr<T> Pop();

    // Safe from either side; from the other side's point of view it may be stale by the time it returns.
    int Count() const;
    bool HasItems() const { return Count() > 0; }
    // From the pushing side, true means the next Push will be refused.
    bool IsFull() const { return Count() >= m_capacity - 1; }
    int Capacity() const { return m_capacity; }

    // Every successful Push signals the wake from then on, so that a taker waiting on it sees the element at
    // once. Null: no signal.
    void SetTakerWake(std::shared_ptr<CWorkerWake> wake) { m_takerWake = std::move(wake); }

    // Deletes every queued element in queue order, then Reset.
    void Clear();
    // Both indices to 0; deletes nothing (anything still queued is forgotten, so use Clear to free it).
    void Reset();
    // Every queued element in queue order; the queue is left empty.
    std::vector<std::unique_ptr<T>> PopAll();

private:
    int Next(int index) const { return index + 1 == m_capacity ? 0 : index + 1; }

    // The cache-line split keeps the pusher's and the taker's indices from bouncing one line between
    // the two cores; each side also keeps its last sight of the other side's index to read it less often.
    static constexpr size_t kCacheLine = 64;

    const int m_capacity;
    // Only slots from the read index up to the write index hold live elements; the others are stale.
    const std::unique_ptr<T*[]> m_slots;

    alignas(kCacheLine) std::atomic<int> m_writeIndex { 0 };
    int m_pusherReadIndex = 0;

    alignas(kCacheLine) std::atomic<int> m_readIndex { 0 };
    int m_takerWriteIndex = 0;

    std::shared_ptr<CWorkerWake> m_takerWake;
};

template <class T>
CCircularBuffer<T>::CCircularBuffer(int capacity)
    : m_capacity(capacity < 2 ? 2 : capacity)
    , m_slots(new T*[m_capacity]())
{}

template <class T>
CCircularBuffer<T>::~CCircularBuffer()
{
    Clear();
}

template <class T>
bool CCircularBuffer<T>::Push(std::unique_ptr<T>& element)
{
    if (!element)
        return false;
    const int write = m_writeIndex.load(std::memory_order_relaxed);
    const int next = Next(write);
    if (next == m_pusherReadIndex) {
        // Acquire: the taker is done with the slot before we write into it again.
        m_pusherReadIndex = m_readIndex.load(std::memory_order_acquire);
        if (next == m_pusherReadIndex)
            return false;
    }
    m_slots[write] = element.release();
    m_writeIndex.store(next, std::memory_order_release);
    if (m_takerWake)
        m_takerWake->Signal();
    return true;
}

template <class T>
std::unique_ptr<T> CCircularBuffer<T>::Pop()
{
    const int read = m_readIndex.load(std::memory_order_relaxed);
    if (read == m_takerWriteIndex) {
        m_takerWriteIndex = m_writeIndex.load(std::memory_order_acquire);
        if (read == m_takerWriteIndex)
            return nullptr;
    }
    std::unique_ptr<T> element(m_slots[read]);
    m_readIndex.store(Next(read), std::memory_order_release);
    return element;
}

template <class T>
int CCircularBuffer<T>::Count() const
{
    const int write = m_writeIndex.load(std::memory_order_acquire);
    const int read = m_readIndex.load(std::memory_order_acquire);
    return write >= read ? write - read : write + m_capacity - read;
}

template <class T>
void CCircularBuffer<T>::Clear()
{
    PopAll();
    Reset();
}

template <class T>
void CCircularBuffer<T>::Reset()
{
    for (int i = 0; i < m_capacity; ++i)
        m_slots[i] = nullptr;
    m_writeIndex.store(0, std::memory_order_relaxed);
    m_readIndex.store(0, std::memory_order_relaxed);
    m_pusherReadIndex = 0;
    m_takerWriteIndex = 0;
}

template <class T>
std::vector<std::unique_ptr<T>> CCircularBuffer<T>::PopAll()
{
    std::vector<std::unique_ptr<T>> elements;
    elements.reserve(static_cast<size_t>(Count()));
    while (std::unique_ptr<T> element = Pop())
        elements.push_back(std::move(element));
    return elements;
}
