#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The receipt the order driver builds from the current ticket and posts to the UI. It lives on
// the bus only and is never written as JSON; copies are deep.

// What changed in a line since the receipt it is compared with. The order driver writes them against its previous
// ticket; the order lists compare against the rows they show and write their own.
namespace ReceiptLine {
enum Status : int32_t {
    Unchanged = 0,
    Added = 1,
    Removed = 2,
    Moved = 3,
    QuantityChanged = 4,
    PriceChanged = 5,
    ModifiersChanged = 6,
};
}  // namespace ReceiptLine

struct CReceiptModifier {
    int32_t Quantity = 0;
    std::string Id;
    std::string Description;
    std::string ThirdText;
    std::string Price;
    int32_t Position = 0;
    int32_t PreviousPosition = 0;
    int32_t Change = 0;
};

struct CReceiptItem {
    void AddModifier(const CReceiptModifier& modifier) { Modifiers.push_back(modifier); }
    std::vector<CReceiptModifier> GetModifiers() const { return Modifiers; }

    int32_t Kind = 0;
    std::vector<CReceiptModifier> Modifiers;
    std::vector<std::pair<std::string, std::string>> TextPairs;
    int32_t Quantity = 0;
    std::string Id;
    std::string Description;
    std::string ThirdText;
    std::string Price;
    std::string ImagePath;
    int32_t Position = 0;
    int32_t PreviousPosition = 0;
    int32_t Change = 0;
};

class CReceiptSection {
public:
    void AddItem(const CReceiptItem& item) { m_items.push_back(item); }
    std::vector<CReceiptItem> GetItems() const { return m_items; }
    void SetId(const std::string& id) { m_id = id; }
    std::string GetId() const { return m_id; }
    void SetTax(const std::string& tax) { m_tax = tax; }
    std::string GetTax() const { return m_tax; }
    void SetTotal(const std::string& total) { m_total = total; }
    std::string GetTotal() const { return m_total; }

private:
    std::vector<CReceiptItem> m_items;
    std::string m_id;
    std::string m_tax;
    std::string m_total;
};

class CReceipt {
public:
    void AddSection(const CReceiptSection& section) { m_sections.push_back(section); }
    std::vector<CReceiptSection> GetSections() const { return m_sections; }
    void SetSubtotal(const std::string& subtotal) { m_subtotal = subtotal; }
    std::string GetSubtotal() const { return m_subtotal; }
    void SetTax(const std::string& tax) { m_tax = tax; }
    std::string GetTax() const { return m_tax; }
    void SetTotal(const std::string& total) { m_total = total; }
    std::string GetTotal() const { return m_total; }

    // A later receipt can take a freed one's address, so whoever shows receipts tells them apart by this number:
    // the experience drivers stamp each receipt they keep with a number never given out before in the process.
    // 0 until stamped.
    void Stamp() { m_number = NextNumber(); }
    uint64_t GetNumber() const { return m_number; }

private:
    static uint64_t NextNumber()
    {
        static std::atomic<uint64_t> last { 0 };
        return ++last;
    }

    std::vector<CReceiptSection> m_sections;
    std::string m_subtotal;
    std::string m_tax;
    std::string m_total;
    uint64_t m_number = 0;
};
