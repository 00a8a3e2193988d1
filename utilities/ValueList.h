#pragma once

#include "utilities/ByteBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Type names of value-list items.
inline constexpr char kValueTypeBool[] = "BOOL";
inline constexpr char kValueTypeChar[] = "CHAR";
inline constexpr char kValueTypeInt32[] = "INT32";
inline constexpr char kValueTypeInt64[] = "INT64";
inline constexpr char kValueTypeDouble[] = "DOUBLE";
inline constexpr char kValueTypeString[] = "STRING";
inline constexpr char kValueTypeBlob[] = "BLOB";
inline constexpr char kValueTypeBlock[] = "BLOCK";

class CValueList;

// A named value tagged with a type name. Every item carries all value members; only the one its type
// names is meaningful, and setting a member does not change the type. The item owns its blob and block.
class CValueListItem {
public:
    CValueListItem();
    ~CValueListItem();
    CValueListItem(const CValueListItem&) = delete;
    CValueListItem& operator=(const CValueListItem&) = delete;

    void SetName(const std::string& name) { m_name = name; }
    void SetType(const std::string& type) { m_type = type; }
    // The type names above, without a temporary string.
    void SetType(const char* type) { m_type = type; }
    void SetBool(bool value) { m_bool = value; }
    void SetChar(char value) { m_char = value; }
    void SetInt32(int32_t value) { m_int32 = value; }
    void SetInt64(int64_t value) { m_int64 = value; }
    void SetDouble(double value) { m_double = value; }
    void SetString(const std::string& value) { m_string = value; }
    // Both take ownership and delete what was held before.
    void SetBlob(CByteBuffer* blob);
    void SetBlock(CValueList* block);

    const std::string& GetName() const { return m_name; }
    const std::string& GetType() const { return m_type; }
    bool IsType(const std::string& type) const { return m_type == type; }
    bool IsType(const char* type) const { return m_type == type; }
    bool GetBool() const { return m_bool; }
    char GetChar() const { return m_char; }
    int32_t GetInt32() const { return m_int32; }
    int64_t GetInt64() const { return m_int64; }
    double GetDouble() const { return m_double; }
    const std::string& GetString() const { return m_string; }
    CByteBuffer* GetBlob() const { return m_blob.get(); }
    CValueList* GetBlock() const { return m_block.get(); }

    // Copies every member, with deep copies of the blob and the block.
    void CopyFrom(const CValueListItem& other);
    CValueListItem* Clone() const;

private:
    std::string m_name;
    std::string m_type;
    bool m_bool = false;
    char m_char = 0;
    int32_t m_int32 = 0;
    int64_t m_int64 = 0;
    double m_double = 0.0;
    std::string m_string;
    std::unique_ptr<CByteBuffer> m_blob;
    std::unique_ptr<CValueList> m_block;
};

// An ordered in-memory list of named, typed values. Names need not be unique: lookups by name find the
// first item of that name, and the Add operations always append.
class CValueList {
public:
    CValueList() = default;
    ~CValueList();
    CValueList(const CValueList&) = delete;
    CValueList& operator=(const CValueList&) = delete;

    void Clear();
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Null when the index is out of range.
    CValueListItem* GetItem(int index) const;
    // The first item of that name (exact, case-sensitive); null when none.
    CValueListItem* FindItem(const std::string& name) const;

    // Appends an empty item for the caller to fill.
    CValueListItem* AddItem();
    CValueListItem* AddBool(const std::string& name, bool value);
    CValueListItem* AddInt32(const std::string& name, int32_t value);
    CValueListItem* AddDouble(const std::string& name, double value);
    CValueListItem* AddString(const std::string& name, const std::string& value);

    // Each reads the first item of the name and gives the default when its type does not convert.
    bool GetBool(const std::string& name, bool defaultValue) const;
    // "INT64" keeps its low 32 bits; "DOUBLE" is cut toward zero (saturated, NaN gives 0).
    int32_t GetInt32(const std::string& name, int32_t defaultValue) const;
    double GetDouble(const std::string& name, double defaultValue) const;
    std::string GetString(const std::string& name, const std::string& defaultValue) const;

    CValueList* Clone() const;
    // Takes the other's id and appends clones of its items.
    void CopyFrom(const CValueList& other);

private:
    CValueListItem* Append(const std::string& name, const char* type);

    // Items are made in batches of 4, 8, 16 and so on: lists are filled an item at a time (a script block, a
    // record), and a batch costs one allocation where items one by one cost one each. A batch starts at
    // index kFirstBatch * (2^k - 1), so the batches need no list of their own.
    static constexpr size_t kFirstBatch = 4;
    static bool StartsBatch(size_t index);

    int m_id = 0;
    // Into the batches, in order; the first item of a batch is the one its allocation returned.
    std::vector<CValueListItem*> m_items;
};
