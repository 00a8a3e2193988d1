#pragma once

#include "lumenkraft/core/LKProperty.h"
#include "utilities/TString.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The properties of one item by name (case-sensitive); the map owns them.
class CLKPropertyMap {
public:
    CLKPropertyMap() = default;
    ~CLKPropertyMap();
    CLKPropertyMap(const CLKPropertyMap&) = delete;
    CLKPropertyMap& operator=(const CLKPropertyMap&) = delete;

    CLKProperty* Find(const CTString& name) const;
    // Replaces and deletes an earlier property of that name (unless it is the same object). The property
    // comes from new, or from new (map) of this very map.
    void Add(CTString name, CLKProperty* property);
    int GetCount() const { return static_cast<int>(m_entries.size()); }

    // In the order of the names.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const Entry& place : m_entries) {
            const Entry& entry = m_entries[place.byName];
            visit(entry.name, *entry.property);
        }
    }

private:
    friend class CLKProperty;

    struct Entry {
        Entry(CTString&& entryName, CLKProperty* entryProperty, bool placed)
            : name(std::move(entryName))
            , property(entryProperty)
            , inStorage(placed)
        {}

        CTString name;
        CLKProperty* property = nullptr;
        // Not this entry's own rank: the index of the entry at this place in the order of the names, and that
        // entry's name key. The sorted order rides in the entries' one allocation, and adding an entry moves
        // indices and keys, not names.
        uint32_t byName = 0;
        bool inStorage = false;
        uint64_t byNameKey = 0;
    };

    // A run of the map's own storage; the properties follow the header.
    struct Block {
        Block* next;
        size_t size;
        size_t used;
    };

    // Room for a property placed in the map (new (map) CLKPropertyT<T>(...)); it stays until the map goes.
    void* Allocate(size_t size);
    // The first place in name order whose name is not less than the name.
    size_t LowerBound(const std::string& name, uint64_t key) const;
    bool InStorage(const CLKProperty* property) const;
    static void Destroy(CLKProperty* property, bool inStorage);

    // Room for the properties every item class registers at once, rather than growing through five sizes.
    static constexpr size_t kFirstCapacity = 16;
    // A vector rather than a tree: every item fills one with dozens of properties, and a vector does that
    // with one allocation where a tree needs one per property. The entries stay in the order they were added.
    std::vector<Entry> m_entries;
    // Every item registers a dozen properties or more; placed here they take one allocation, not one each.
    Block* m_blocks = nullptr;
};
