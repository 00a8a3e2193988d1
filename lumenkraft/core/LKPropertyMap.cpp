/*
 * Keeps properties in the order they were added and, in the same vector, a second ordering by name
 * that searches use. Find and Add turn the name into an integer key, let LowerBound locate its
 * place, and follow the index stored there to the real entry. Properties may live on the heap or
 * in the map's own chain of blocks; Add records which, because the two are destroyed differently.
 */
#include "lumenkraft/core/LKPropertyMap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>

namespace {

constexpr size_t kAlignment = alignof(std::max_align_t);

// With an alignment of 16, 40 becomes 48 and 48 stays 48.
constexpr size_t RoundUp(size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// The properties an item class registers at once, at the size of the typed properties.
constexpr size_t kFirstBlockSize = 16 * 160;

// The first eight bytes, the first in the highest: keys that differ order as the names do (bytes compared
// unsigned, as std::string does), so most steps of a search compare two integers and never read a name.
uint64_t NameKey(const std::string& name)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    uint64_t key = 0;
    if (name.size() >= sizeof(key)) {
        std::memcpy(&key, bytes, sizeof(key));
        if constexpr (std::endian::native == std::endian::little) {
            key = __builtin_bswap64(key);
        }
        return key;
    }
    for (size_t index = 0; index < name.size(); ++index) {
        // Missing bytes count as zero, which puts "ab" (0x6162000000000000) before "abc".
        key |= static_cast<uint64_t>(bytes[index]) << (56 - 8 * index);
    }
    return key;
}

}  // namespace

void* CLKProperty::operator new(size_t size, CLKPropertyMap& map) { return map.Allocate(size); }

// Runs only when a constructor throws after new (map); the room stays taken until the map goes.
void CLKProperty::operator delete(void*, CLKPropertyMap&) {}

CLKPropertyMap::~CLKPropertyMap()
{
    // Placed properties live inside the blocks, so their destructors must run before the blocks
    // are freed.
    for (Entry& entry : m_entries) {
        Destroy(entry.property, entry.inStorage);
    }
    while (m_blocks) {
        Block* next = m_blocks->next;
        ::operator delete(m_blocks);
        m_blocks = next;
    }
}

void* CLKPropertyMap::Allocate(size_t size)
{
    size = RoundUp(size);
    if (!m_blocks || m_blocks->size - m_blocks->used < size) {
        // Blocks double in size, from 2560 to 5120 bytes and so on, unless one request needs more.
        // What is left of the older block is not used again.
        const size_t blockSize = std::max(size, m_blocks ? 2 * m_blocks->size : kFirstBlockSize);
        auto* block = static_cast<Block*>(::operator new(RoundUp(sizeof(Block)) + blockSize));
        *block = Block { m_blocks, blockSize, 0 };
        m_blocks = block;
    }
    void* memory = reinterpret_cast<std::byte*>(m_blocks) + RoundUp(sizeof(Block)) + m_blocks->used;
    m_blocks->used += size;
    return memory;
}

bool CLKPropertyMap::InStorage(const CLKProperty* property) const
{
    const auto* address = reinterpret_cast<const std::byte*>(property);
    for (const Block* block = m_blocks; block; block = block->next) {
        const auto* data = reinterpret_cast<const std::byte*>(block) + RoundUp(sizeof(Block));
        // std::less gives a defined order even for pointers into unrelated allocations, which the
        // plain operators do not promise.
        if (std::less_equal<>()(data, address) && std::less<>()(address, data + block->used)) {
            return true;
        }
    }
    return false;
}

void CLKPropertyMap::Destroy(CLKProperty* property, bool inStorage)
{
    if (inStorage) {
        // The memory belongs to a block, so only the destructor may run.
        property->~CLKProperty();
    } else {
        delete property;
    }
}

size_t CLKPropertyMap::LowerBound(const std::string& name, uint64_t key) const
{
    const size_t size = m_entries.size();
    if (size == 0) {
        return 0;
    }
    // Halving without a branch on the comparison: which way a name goes is as good as random, and a
    // mispredicted branch costs more than the step.
    const Entry* base = m_entries.data();
    // The place sought stays between base and base + count. With keys 10, 20, 30, 40 and key 30,
    // base stays at 0, then moves to 1; 20 is less than 30, so the result is 2.
    size_t count = size;
    while (count > 1) {
        const size_t half = count / 2;
        base = base[half].byNameKey < key ? base + half : base;
        count -= half;
    }
    size_t first = static_cast<size_t>(base - m_entries.data()) + (base->byNameKey < key ? 1 : 0);
    // Names that share their first eight bytes sit together in name order.
    while (first < size && m_entries[first].byNameKey == key &&
           m_entries[m_entries[first].byName].name.compare(name) < 0) {
        ++first;
    }
    return first;
}

CLKProperty* CLKPropertyMap::Find(const CTString& name) const
{
    const uint64_t key = NameKey(name);
    const size_t place = LowerBound(name, key);
    if (place == m_entries.size() || m_entries[place].byNameKey != key) {
        return nullptr;
    }
    const Entry& entry = m_entries[m_entries[place].byName];
    // Equal keys prove only the first eight bytes: "maxWidth" and "maxWidthLimit" share one, so
    // the full name decides.
    return entry.name == name ? entry.property : nullptr;
}

void CLKPropertyMap::Add(CTString name, CLKProperty* property)
{
    const bool inStorage = InStorage(property);
    const uint64_t key = NameKey(name);
    const size_t place = LowerBound(name, key);
    if (place < m_entries.size() && m_entries[place].byNameKey == key) {
        Entry& entry = m_entries[m_entries[place].byName];
        if (entry.name == name) {
            // Adding the same object again must not destroy it, as the entry would keep a dangling
            // pointer.
            if (entry.property != property) {
                Destroy(entry.property, entry.inStorage);
                entry.property = property;
                entry.inStorage = inStorage;
            }
            return;
        }
    }
    if (m_entries.size() == m_entries.capacity()) {
        try {
            m_entries.reserve(std::max(kFirstCapacity, 2 * m_entries.size()));
        } catch (...) {
            // The map owns the property from the call on, so it is destroyed here when growing
            // fails.
            Destroy(property, inStorage);
            throw;
        }
    }
    const auto index = static_cast<uint32_t>(m_entries.size());
    m_entries.emplace_back(std::move(name), property, inStorage);
    // Shifts the order from the end down so no slot is overwritten before it is copied. After "b"
    // and "c" the indices are 0, 1; adding "a" at place 0 makes them 2, 0, 1.
    for (size_t later = m_entries.size() - 1; later > place; --later) {
        m_entries[later].byName = m_entries[later - 1].byName;
        m_entries[later].byNameKey = m_entries[later - 1].byNameKey;
    }
    m_entries[place].byName = index;
    m_entries[place].byNameKey = key;
}
