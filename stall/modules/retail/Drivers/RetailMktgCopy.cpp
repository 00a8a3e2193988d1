/*
 * Splits copy text into literal and variable tokens, and writes the product catalog's texts,
 * images and suggestions onto the entries of a ticket. The driver's constructor hands the
 * tokenizer to the campaign reader, which splits catalog descriptions with it during a load. The
 * fill step looks up ids in the catalog table that the last load left; when that table is empty,
 * the ticket keeps its own texts and the log names the items that have none.
 */
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "data/volm4/VOLM4_Ticket.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailMktgCopyCategory = "RETAIL MKTG";

}  // namespace

// "Hi @(first)!" becomes Text "Hi ", Variable "first", Text "!". On false the tokens found before
// the bad marker stay in the vector, so check the result first. An empty text gives true and no
// tokens.
bool CRetailMktgDriver::TokenizeCopy(const std::string& text, std::vector<CCopyToken>& tokens)
{
    tokens.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find("@(", pos);
        if (start == std::string::npos) {
            tokens.push_back({ CopyTokenKind::Text, text.substr(pos) });
            return true;
        }
        // Two variables in a row, or one at the very start, must not leave an empty text token.
        if (start > pos) {
            tokens.push_back({ CopyTokenKind::Text, text.substr(pos, start - pos) });
        }
        // The first ")" closes the variable, so a name cannot hold one: "@(a(b)c)" gives the
        // variable "a(b" and then the text "c)".
        const size_t end = text.find(')', start + 2);
        if (end == std::string::npos) {
            LOG_WARNING(kRetailMktgCopyCategory,
                        "Copy could not be tokenized. Found the start of a token but was not properly closed.");
            return false;
        }
        if (end == start + 2) {
            LOG_WARNING(kRetailMktgCopyCategory, "Found variable token with no identifier.");
            return false;
        }
        // In "Hi @(first)!" start is 3 and end is 10, so five characters are taken from 5 and the
        // scan goes on at 11.
        tokens.push_back({ CopyTokenKind::Variable, text.substr(start + 2, end - start - 2) });
        pos = end + 1;
    }
    return true;
}

void CRetailMktgDriver::FillItemDescriptions(CVOLM4_Ticket* ticket) const
{
    if (!ticket) {
        return;
    }
    const std::map<std::string, CProductCatalogItem>& catalog = GetTables().productCatalog;
    for (CVOLM4_Subticket* subticket : ticket->GetSubTicketList()) {
        for (CVOLM4_TicketEntry* entry : subticket->GetEntryList()) {
            const std::string id = entry->GetId();
            // An entry with the id "NULL" gets no lookup and no warning, yet its modifiers below
            // are still filled.
            if (id != "NULL") {
                auto found = catalog.find(id);
                if (found != catalog.end()) {
                    const CProductCatalogItem& item = found->second;
                    // An empty English text or image path leaves what the entry already holds,
                    // while the Spanish text and the category are overwritten even by empty
                    // values.
                    if (!item.EnglishLongDescription.empty()) {
                        entry->SetMktgDescription(item.EnglishLongDescription);
                    }
                    entry->SetSpanishDescription(item.SpanishLongDescription);
                    if (!item.ImagePath.empty()) {
                        entry->SetImagePath(item.ImagePath);
                    }
                    entry->SetCategory(item.ImageType);
                    for (const CCatalogSuggestiveSell& suggestion : item.SuggestiveSells) {
                        auto added = std::make_unique<CVOLM4_SuggestItem>();
                        added->SetId(id);
                        added->SetText(suggestion.Text);
                        added->SetImage(suggestion.Type);
                        added->SetDayparts(suggestion.Breakfast, suggestion.Lunch, suggestion.Afternoon,
                                           suggestion.Dinner, suggestion.Evening);
                        entry->InsertSuggestItem(std::move(added), -1);
                    }
                }
                // Tested after the lookup, so it warns when neither the catalog nor the entry
                // itself supplied a text.
                if (entry->GetMktgDescription().empty()) {
                    LOG_WARNING(kRetailMktgCopyCategory, "No description available from menu or POS for item %s",
                                id.c_str());
                }
            }
            for (CVOLM4_EntryModifier* modifier : entry->GetModifierList()) {
                const std::string modifierId = modifier->GetId();
                auto found = catalog.find(modifierId);
                if (found != catalog.end()) {
                    const CProductCatalogItem& item = found->second;
                    if (!item.EnglishLongDescription.empty()) {
                        modifier->SetMktgDescription(item.EnglishLongDescription);
                    }
                    modifier->SetSpanishDescription(item.SpanishLongDescription);
                    modifier->SetCategory(item.ImageType);
                }
                if (modifier->GetMktgDescription().empty()) {
                    LOG_WARNING(kRetailMktgCopyCategory, "No description available from menu or POS for modifier %s",
                                modifierId.c_str());
                }
            }
        }
    }
}
