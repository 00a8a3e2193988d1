/*
 * Keeps an ordered list of named, typed values, where an item may own a nested list or a byte
 * buffer. Items are allocated in growing batches and m_items holds a pointer to each one, so
 * adding items never moves those already handed out. The typed getters look an item up by name and
 * go by its type tag. Copying is deep: lists copy their items, and items clone their nested lists
 * in turn.
 */
#include "utilities/ValueList.h"

#include <cmath>
#include <limits>

CValueListItem::CValueListItem() = default;
CValueListItem::~CValueListItem() = default;

// Takes ownership of the blob and frees the previous one; null just clears it. Setting the blob
// already held does nothing, as a reset would free the very object being kept.
void CValueListItem::SetBlob(CByteBuffer* blob)
{
    if (blob != m_blob.get()) {
        m_blob.reset(blob);
    }
}

void CValueListItem::SetBlock(CValueList* block)
{
    if (block != m_block.get()) {
        m_block.reset(block);
    }
}

void CValueListItem::CopyFrom(const CValueListItem& other)
{
    if (&other == this) {
        return;
    }
    m_name = other.m_name;
    m_type = other.m_type;
    m_bool = other.m_bool;
    m_char = other.m_char;
    m_int32 = other.m_int32;
    m_int64 = other.m_int64;
    m_double = other.m_double;
    m_string = other.m_string;
    m_blob.reset(other.m_blob ? other.m_blob->Clone() : nullptr);
    // The clone is made before the old block is freed, so other may itself lie inside that block.
    m_block.reset(other.m_block ? other.m_block->Clone() : nullptr);
}

CValueListItem* CValueListItem::Clone() const
{
    auto* copy = new CValueListItem;
    copy->CopyFrom(*this);
    return copy;
}

CValueList::~CValueList() { Clear(); }

bool CValueList::StartsBatch(size_t index)
{
    // kFirstBatch * (2^k - 1) is a multiple of kFirstBatch whose quotient plus one is a power of two.
    const size_t batches = index / kFirstBatch + 1;
    // With F for kFirstBatch, batches start at 0, F, 3F and 7F: index 3F gives 4, a power of two,
    // while 2F gives 3 and lies inside a batch.
    return index % kFirstBatch == 0 && (batches & (batches - 1)) == 0;
}

// Only the pointer to the first item of a batch came from new[], so only those are deleted.
// Pointers to items obtained earlier become invalid.
void CValueList::Clear()
{
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (StartsBatch(index)) {
            delete[] m_items[index];
        }
    }
    m_items.clear();
}

CValueListItem* CValueList::GetItem(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_items[static_cast<size_t>(index)];
}

// A linear search in which the first match wins. Adding does not check for duplicates, so a later
// item of the same name is reachable by index only.
CValueListItem* CValueList::FindItem(const std::string& name) const
{
    for (CValueListItem* item : m_items) {
        if (item->GetName() == name) {
            return item;
        }
    }
    return nullptr;
}

CValueListItem* CValueList::AddItem()
{
    const size_t index = m_items.size();
    if (!StartsBatch(index)) {
        // The batch made with the item before it has room.
        m_items.push_back(m_items.back() + 1);
        return m_items.back();
    }
    // Each batch is one kFirstBatch larger than all items before it: F at index 0, 2F at index F,
    // 4F at index 3F. StartsBatch relies on exactly these sizes.
    const size_t size = index + kFirstBatch;
    // Reserved before the allocation, so push_back cannot throw and lose the new batch.
    m_items.reserve(index + size);
    m_items.push_back(new CValueListItem[size]);
    return m_items.back();
}

// The tag set here decides which getters accept the item, so the caller must fill the value that
// matches it.
CValueListItem* CValueList::Append(const std::string& name, const char* type)
{
    CValueListItem* item = AddItem();
    item->SetName(name);
    item->SetType(type);
    return item;
}

CValueListItem* CValueList::AddBool(const std::string& name, bool value)
{
    CValueListItem* item = Append(name, kValueTypeBool);
    item->SetBool(value);
    return item;
}

CValueListItem* CValueList::AddInt32(const std::string& name, int32_t value)
{
    CValueListItem* item = Append(name, kValueTypeInt32);
    item->SetInt32(value);
    return item;
}

CValueListItem* CValueList::AddDouble(const std::string& name, double value)
{
    CValueListItem* item = Append(name, kValueTypeDouble);
    item->SetDouble(value);
    return item;
}

CValueListItem* CValueList::AddString(const std::string& name, const std::string& value)
{
    CValueListItem* item = Append(name, kValueTypeString);
    item->SetString(value);
    return item;
}

bool CValueList::GetBool(const std::string& name, bool defaultValue) const
{
    const CValueListItem* item = FindItem(name);
    // There is no conversion: an item of another type gives the default, just as a missing one
    // does.
    return item && item->IsType(kValueTypeBool) ? item->GetBool() : defaultValue;
}

int32_t CValueList::GetInt32(const std::string& name, int32_t defaultValue) const
{
    const CValueListItem* item = FindItem(name);
    if (!item) {
        return defaultValue;
    }
    if (item->IsType(kValueTypeInt32)) {
        return item->GetInt32();
    }
    if (item->IsType(kValueTypeInt64)) {
        // Only the low 32 bits are kept, so 4294967297 gives 1; doubles below are clamped instead.
        return static_cast<int32_t>(item->GetInt64());
    }
    if (item->IsType(kValueTypeDouble)) {
        // A plain cast of a value outside the int range is undefined.
        const double value = std::trunc(item->GetDouble());
        // Comparisons with NaN are false, so without this test it would reach the cast.
        if (std::isnan(value)) {
            return 0;
        }
        if (value <= std::numeric_limits<int32_t>::min()) {
            return std::numeric_limits<int32_t>::min();
        }
        if (value >= std::numeric_limits<int32_t>::max()) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(value);
    }
    return defaultValue;
}

double CValueList::GetDouble(const std::string& name, double defaultValue) const
{
    const CValueListItem* item = FindItem(name);
    if (!item) {
        return defaultValue;
    }
    if (item->IsType(kValueTypeInt32)) {
        return item->GetInt32();
    }
    if (item->IsType(kValueTypeInt64)) {
        // Integers beyond 2^53 may be rounded.
        return static_cast<double>(item->GetInt64());
    }
    if (item->IsType(kValueTypeDouble)) {
        return item->GetDouble();
    }
    return defaultValue;
}

std::string CValueList::GetString(const std::string& name, const std::string& defaultValue) const
{
    const CValueListItem* item = FindItem(name);
    return item && item->IsType(kValueTypeString) ? item->GetString() : defaultValue;
}

CValueList* CValueList::Clone() const
{
    auto* copy = new CValueList;
    copy->CopyFrom(*this);
    return copy;
}

// Appends to the items already present and takes over the id; Clone gets an exact copy because it
// starts from an empty list.
void CValueList::CopyFrom(const CValueList& other)
{
    m_id = other.m_id;
    // Counted first so that copying a list into itself doubles it once.
    const size_t count = other.m_items.size();
    for (size_t i = 0; i < count; ++i) {
        AddItem()->CopyFrom(*other.m_items[i]);
    }
}
