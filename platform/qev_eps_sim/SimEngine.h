#pragma once

#include "platform/qev_eps_sim/SimCall.h"
#include "platform/qev_eps_sim/SimControl.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A card terminal and its payment host as the payment interface library sees them through the engine's
// entries. Time moves the terminal on (sign-on, ready, card, host answer), never a wait inside a call.
// Entries without a behaviour of their own keep fields: SET_ stores, GET_ answers what was stored.
class CSimEngine {
public:
    // The host remembers this many of its latest approved sales, enough for any void or status query a
    // terminal still makes; older ones are forgotten so that days of sales cost no more than the first.
    static constexpr size_t kKeptSales = 2000;

    explicit CSimEngine(const std::string& engineFolder);

    // Raises a failure instead when the control file names this entry.
    int32_t Call(const std::string& entry, const CSimArgs& args);

private:
    using Clock = std::chrono::steady_clock;
    using Handler = int32_t (CSimEngine::*)(const std::string& entry, const CSimArgs& args);

    struct Card {
        bool present = false;
        std::string number;
        std::string type;
        std::string name;
        std::string expiry;  // YYMM
        bool gift = false;
    };
    struct Outcome {
        bool sent = false;
        bool answers = true;  // false: the host never answers
        Clock::time_point answerAt;
        std::string responseCode;
        std::string hostResponseCode;
        std::string declineMessage;
        int32_t approved = 0;
        std::string sequence;
        std::string authorization;
        bool balanceAvailable = false;
        int32_t balance = 0;
        std::vector<std::string> customerReceipt;
        std::vector<std::string> drawerReceipt;
    };

    static const std::map<std::string, Handler>& Handlers();

    // Terminal behaviour.
    int32_t SignOn(const std::string& entry, const CSimArgs& args);
    int32_t SignOff(const std::string& entry, const CSimArgs& args);
    int32_t ConfigureReady(const std::string& entry, const CSimArgs& args);
    int32_t ScatReady(const std::string& entry, const CSimArgs& args);
    int32_t BeginOrder(const std::string& entry, const CSimArgs& args);
    int32_t ScatStatus(const std::string& entry, const CSimArgs& args);
    int32_t ValidateData(const std::string& entry, const CSimArgs& args);
    int32_t SendTransaction(const std::string& entry, const CSimArgs& args);
    int32_t HostStatus(const std::string& entry, const CSimArgs& args);
    int32_t EndOrder(const std::string& entry, const CSimArgs& args);
    int32_t Reset(const std::string& entry, const CSimArgs& args);
    int32_t TransactionTimeout(const std::string& entry, const CSimArgs& args);
    int32_t VersionNo(const std::string& entry, const CSimArgs& args);
    int32_t Log(const std::string& entry, const CSimArgs& args);
    int32_t Answer(const std::string& entry, const CSimArgs& args);

    // Field keeping for every other entry.
    int32_t KeepField(const std::string& entry, const CSimArgs& args);
    void AppendLog(const std::string& line);

    bool Configured() const;
    bool Ready() const;
    bool Answered() const;
    bool UpdateWaiting() const;
    int SwipeStatus() const;
    Card CurrentCard() const;
    void ClearTransaction();
    Outcome Decide();
    std::vector<std::string> Receipt(const Outcome& outcome, const char* copy) const;
    // What outlives the process: the next sequence number and what gift cards have spent, in the engine
    // folder's "sim-state.txt", so a restarted engine neither repeats a sequence number nor refills a card.
    void LoadState();
    void SaveState() const;
    void KeepSale(const std::string& sequence, int32_t cents);
    int32_t GiftBalance() const;
    int32_t ReceiptLineCount(const std::vector<std::string>& receipt) const;
    std::string FieldText(const std::string& field) const;
    int32_t FieldInt(const std::string& field) const;

    std::string m_folder;
    std::string m_version;
    CSimControlFile m_controlFile;
    SimControl m_control;

    bool m_signedOn = false;
    Clock::time_point m_signOnAt;
    bool m_orderOpen = false;
    Clock::time_point m_orderAt;
    bool m_cardRead = false;
    // The control file's generation when the customer took a declined or partly approved card back.
    std::optional<unsigned> m_cardTakenBackAt;
    Outcome m_outcome;
    int m_nextSequence = 100001;
    int64_t m_giftSpent = 0;                 // cents
    std::map<std::string, int32_t> m_sales;  // sequence number -> approved cents
    std::deque<std::string> m_saleOrder;     // the same sequence numbers, oldest first
    std::set<std::string> m_voided;

    std::map<std::string, std::string> m_texts;
    std::map<std::string, int32_t> m_ints;
};
