#pragma once

// A seeded walk of orders of the fixture's products, one change a step (lines added, removed, doubled, reordered,
// repriced, modifiers changed, sub-tickets added and removed), and the check both lists' rows must pass after each.

#include "OrderListFixture.h"
#include "stall/ui/experiences/OrderConfirmation/OrderConfirmationListBase.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace order_list_test {

using Order = std::vector<std::vector<CReceiptItem>>;

class ReceiptWalk {
public:
    explicit ReceiptWalk(unsigned seed)
        : m_random(seed)
    {}

    // The order after one more change.
    const Order& Step()
    {
        if (m_order.empty()) {
            m_order.push_back({});
        }
        auto& section = m_order[Index(m_order.size())];
        switch (Pick(8)) {
        case 0:
        case 1:
            section.insert(section.begin() + Pick(static_cast<int>(section.size()) + 1), MakeLine());
            break;
        case 2:
            if (!section.empty()) {
                section.erase(section.begin() + Pick(static_cast<int>(section.size())));
            }
            break;
        case 3:
            if (!section.empty()) {
                section.push_back(section[Index(section.size())]);
            }
            break;
        case 4:
            std::shuffle(section.begin(), section.end(), m_random);
            break;
        case 5:
            if (!section.empty()) {
                auto& line = section[Index(section.size())];
                line.Price = StringFormat("%d.50", Pick(9));
                line.Quantity = 1 + Pick(3);
            }
            break;
        case 6:
            if (!section.empty()) {
                auto& line = section[Index(section.size())];
                if (line.Modifiers.empty() || Pick(2)) {
                    line.Modifiers.push_back(Mod("901", "", "0.05"));
                } else {
                    line.Modifiers.erase(line.Modifiers.begin());
                }
            }
            break;
        default:
            if (m_order.size() < 3 && Pick(2)) {
                m_order.push_back({ MakeLine() });
            } else if (m_order.size() > 1) {
                m_order.erase(m_order.begin() + Pick(static_cast<int>(m_order.size())));
            }
            break;
        }
        return m_order;
    }

    // Whether to let the animations run a little before the next step (one step in four).
    bool Settles() { return Pick(4) == 0; }

private:
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    size_t Index(size_t n) { return static_cast<size_t>(Pick(static_cast<int>(n))); }

    CReceiptItem MakeLine()
    {
        static const char* const products[] = { "100", "200", "300" };
        std::vector<CReceiptModifier> modifiers;
        for (int k = Pick(3); k > 0; --k) {
            modifiers.push_back(Mod(Pick(2) ? "900" : "901", "", Pick(2) ? "0.25" : ""));
        }
        return Line(products[Pick(3)], "", StringFormat("%d.%02d", Pick(5), Pick(100)), 1 + Pick(3), modifiers);
    }

    std::mt19937 m_random;
    Order m_order;
};

// The rows in receipt order (title, lines, total per sub-ticket) with the texts, prices and modifier labels of their
// lines, in English or, with `spanish`, in Spanish. A line that stayed (the only one of its product in its
// sub-ticket, before and after) keeps its row: the layers of such lines are carried from one step to the next in
// `kept`. The number of row layers shown.
inline int ExpectRowsMatch(const std::vector<OrderConfirmation::COrderConfirmationRow>& rows, const Order& order,
                           std::map<std::string, const CLKBaseItem*>& kept, bool spanish = false)
{
    static const char* const english[] = { "Burger", "Fries", "Shake", "Ketchup", "Onion" };
    static const char* const castilian[] = { "Hamburguesa", "Papas", "Batido", "Catsup", "Cebolla" };
    const char* const* names = spanish ? castilian : english;
    size_t index = 0;
    int layers = 0;
    std::map<std::string, const CLKBaseItem*> now;
    for (size_t s = 0; s < order.size(); ++s) {
        if (index >= rows.size()) {
            ADD_FAILURE() << "no row for sub-ticket " << s;
            return layers;
        }
        EXPECT_EQ(rows[index++].kind, OrderConfirmation::SubticketTitle);
        for (const CReceiptItem& line : order[s]) {
            if (index >= rows.size() || rows[index].kind != OrderConfirmation::Item || !rows[index].layer) {
                ADD_FAILURE() << "no item row at " << index;
                return layers;
            }
            const OrderConfirmation::COrderConfirmationRow& row = rows[index++];
            ++layers;
            const CLKBaseItem* content = row.layer->FindChild("Content");
            const std::string name = names[line.Id == "100" ? 0 : line.Id == "200" ? 1 : 2];
            EXPECT_EQ(Text(content, "item-text"),
                      line.Quantity >= 2 ? StringFormat("%d %s", line.Quantity, name.c_str()) : name);
            float price = StringToFloat(line.Price);
            for (const CReceiptModifier& modifier : line.Modifiers) {
                price += StringToFloat(modifier.Price);
            }
            EXPECT_EQ(Text(content, "price-text"), StringFormat("$%.2f", price));
            if (row.modifierEntries.size() != line.Modifiers.size()) {
                ADD_FAILURE() << "modifiers of row " << index - 1;
                return layers;
            }
            for (size_t k = 0; k < line.Modifiers.size(); ++k) {
                const std::string label = names[line.Modifiers[k].Id == "900" ? 3 : 4];
                EXPECT_EQ(Text(row.modifierEntries[k].item, "item-text"),
                          line.Modifiers[k].Quantity >= 2
                              ? StringFormat("%d %s", line.Modifiers[k].Quantity, label.c_str())
                              : label);
            }
            if (std::count_if(order[s].begin(), order[s].end(),
                              [&line](const CReceiptItem& other) { return other.Id == line.Id; }) == 1) {
                now[StringFormat("%zu/%s", s, line.Id.c_str())] = row.layer;
            }
        }
        if (index >= rows.size()) {
            ADD_FAILURE() << "no total row for sub-ticket " << s;
            return layers;
        }
        EXPECT_EQ(rows[index++].kind, OrderConfirmation::SubticketTotal);
        layers += order.size() > 1 ? 2 : 0;
    }
    EXPECT_EQ(index, rows.size());
    for (const auto& [key, layer] : now) {
        const auto before = kept.find(key);
        if (before != kept.end()) {
            EXPECT_EQ(layer, before->second) << key;
        }
    }
    kept = std::move(now);
    return layers;
}

}  // namespace order_list_test
