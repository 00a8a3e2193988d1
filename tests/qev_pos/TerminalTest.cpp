// Payments through QEV_POS.so into the simulated engine, called the way the payment processor calls them.

#include "platform/qev_eps_sim/SimEngine.h"
#include "qev_pos/QevPosInstall.h"

#include <gtest/gtest.h>

namespace {

// A tender is 32 characters long. It is handed over in a Field<33>, which leaves one zero byte at
// the end.
const std::string kDefaultTender = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
const std::string kGiftTender = "00080000000000000000000000000000";

// The defaults are what a sale reports when it stops early: not answered, with no code and no
// amounts. The rows of SaleCase without an answer expect just these values.
struct Result {
    int32_t scatStatus = 0;
    bool answered = false;
    std::string responseCode;
    int32_t approved = 0;
    std::string sequence;
    std::string customerReceipt;
    int32_t balanceAvailable = 0;
    int32_t balance = 0;
};

// A signed-on terminal driven through the library's exports.
class Terminal {
public:
    explicit Terminal(const std::string& control = "")
    {
        // The control file is written before the library is loaded, so the settings are already
        // there for the first sign-on.
        m_install.WriteControl(control);
        EXPECT_TRUE(m_install.Load());
        Field<10> cashier("1");
        Field<5> lane("7");
        QEV_EXPORT(m_install, QEV_POS_CheckerSignOn)(cashier.bytes, lane.bytes);
        EXPECT_EQ(Int(QEV_EXPORT(m_install, QEV_POS_GET_SCATReady)), 1);
    }

    const CQevPosInstall& Install() const { return m_install; }

    // Readies a sale and waits for the terminal's card: its SCAT status.
    int32_t PrepareSale(int32_t cents)
    {
        // The order is opened before the sale's fields are set, and the status is asked last, when
        // amount, tender and type are known. The caller must close the order: Run does so with
        // EndOrder and Reset, while Sale uses only Reset when no card was taken.
        QEV_EXPORT(m_install, QEV_POS_BeginOrder)();
        Field<31> ticket("T-1001");
        QEV_EXPORT(m_install, QEV_POS_SET_PostTransactionNumber)(ticket.bytes);
        QEV_EXPORT(m_install, QEV_POS_SET_PurchaseAmount)(cents);
        Field<33> tender(kDefaultTender);
        QEV_EXPORT(m_install, QEV_POS_SET_TenderTypePOS)(tender.bytes);
        QEV_EXPORT(m_install, QEV_POS_SET_TransactionType)(1);
        return Int(QEV_EXPORT(m_install, QEV_POS_GET_SCATStatus));
    }

    Result Sale(int32_t cents)
    {
        Result result;
        result.scatStatus = PrepareSale(cents);
        // Only status 1 means that a card was read. With another status nothing is sent, and Reset
        // clears the terminal for the next sale.
        if (result.scatStatus != 1) {
            QEV_EXPORT(m_install, QEV_POS_Reset)();
            return result;
        }
        int32_t valid = 0;
        Field<33> bits;
        // The check of the card's data comes between the card read and the sending. On failure the
        // flag text is printed, which helps to tell what was refused.
        QEV_EXPORT(m_install, QEV_POS_ValidateData)(&valid, bits.bytes);
        EXPECT_EQ(valid, 1) << bits.Text();
        return Run();
    }

    Result Void(const std::string& sequence)
    {
        // A void needs no new order and no card: the type 8 and the sequence number of the earlier
        // sale are enough to find what to take back. Field<7> holds six digits and a zero byte.
        QEV_EXPORT(m_install, QEV_POS_SET_TransactionType)(8);
        Field<7> original(sequence);
        QEV_EXPORT(m_install, QEV_POS_SET_QEVSequenceNumber)(original.bytes);
        return Run();
    }

    Result ManualGiftSale(int32_t cents, const std::string& number)
    {
        // The status is ignored because the card is typed in and not read. The default tender that
        // PrepareSale has set is then overwritten by the gift tender.
        PrepareSale(cents);
        Field<33> gift(kGiftTender);
        QEV_EXPORT(m_install, QEV_POS_SET_TenderTypePOS)(gift.bytes);
        QEV_EXPORT(m_install, QEV_POS_SET_ManualEntryTrack2Flag)(1);
        Field<23> pan(number);
        QEV_EXPORT(m_install, QEV_POS_SET_PersonalAccountNumber)(pan.bytes);
        return Run();
    }

    // For exports that answer through a pointer to a number. The start value -1 shows up in the
    // test when the export writes nothing.
    template <typename Fn>
    static int32_t Int(Fn query)
    {
        int32_t value = -1;
        query(&value);
        return value;
    }

    // N is the size of the buffer the export fills, zero byte included, so a six-digit sequence
    // number is asked for with N = 7.
    template <size_t N, typename Fn>
    static std::string Text(Fn query)
    {
        Field<N> field;
        query(field.bytes);
        return field.Text();
    }

private:
    // Sends what the caller has set up and collects the answer, then closes the order. Sale, Void
    // and ManualGiftSale all end here, so they differ only in the fields they set before it.
    Result Run()
    {
        Result result;
        // Run does not ask the terminal again. It is entered with the transaction ready to send,
        // so the status is simply set to 1, also for a void or a typed card.
        result.scatStatus = 1;
        QEV_EXPORT(m_install, QEV_POS_SET_AmountChangeAllowed)(1);
        QEV_EXPORT(m_install, QEV_POS_SendTransaction)();
        int32_t timeout = 0;
        // This export takes the address as an integer, not as a pointer, so it has to be cast. The
        // engine writes the timeout through it.
        QEV_EXPORT(m_install, QEV_POS_GET_TransactionTimeout)(reinterpret_cast<intptr_t>(&timeout));
        EXPECT_GT(timeout, 0);
        // No host delay is set: the host has answered at once unless the engine was told to stay silent.
        result.answered = Int(QEV_EXPORT(m_install, QEV_POS_GET_HOSTStatus)) == 1;
        // The sequence number is read even without an answer, because a sale the host answers late
        // can only be voided by that number.
        result.sequence = Text<7>(QEV_EXPORT(m_install, QEV_POS_GET_QEVSequenceNumber));
        if (result.answered) {
            result.responseCode = Text<5>(QEV_EXPORT(m_install, QEV_POS_GET_ResponseCode));
            result.approved = Int(QEV_EXPORT(m_install, QEV_POS_GET_ApprovedAmount));
            result.balanceAvailable = Int(QEV_EXPORT(m_install, QEV_POS_GET_AccountBalanceAvailable));
            result.balance = Int(QEV_EXPORT(m_install, QEV_POS_GET_AccountBalance));
            const int32_t lines = Int(QEV_EXPORT(m_install, QEV_POS_GET_ReceiptCustomerLinesCount));
            // Receipt lines are counted from 1, so the last one is number lines itself. The "^"
            // after each line lets a test check where a line ends.
            for (int32_t line = 1; line <= lines; ++line) {
                Field<41> text;
                QEV_EXPORT(m_install, QEV_POS_GET_ReceiptCustomerLine)(line, text.bytes);
                result.customerReceipt += text.Text() + "^";
            }
            // Completion is reported only for an answered transaction, whereas the order is closed
            // and the terminal reset in both cases, so that the next sale starts clean.
            QEV_EXPORT(m_install, QEV_POS_TransactionComplete)();
        }
        QEV_EXPORT(m_install, QEV_POS_EndOrder)();
        QEV_EXPORT(m_install, QEV_POS_Reset)();
        return result;
    }

    CQevPosInstall m_install;
};

struct SaleCase {
    const char* name;
    int32_t cents;
    int32_t scatStatus;
    bool answered;
    const char* responseCode;
    int32_t approved;
};

class QevPosSale : public testing::TestWithParam<SaleCase> {};

TEST_P(QevPosSale, TheAmountsCentsChooseTheAnswer)
{
    const SaleCase& c = GetParam();
    Terminal terminal;
    const Result result = terminal.Sale(c.cents);
    EXPECT_EQ(result.scatStatus, c.scatStatus);
    EXPECT_EQ(result.answered, c.answered);
    EXPECT_EQ(result.responseCode, c.responseCode);
    EXPECT_EQ(result.approved, c.approved);
}

// The last two digits of the amount pick the outcome, and the rows differ in nothing else: 1502 is
// approved for half, 751, and 1503 gets a card but no answer. The names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, QevPosSale,
                         testing::Values(SaleCase{ "Approved", 1500, 1, true, "AA", 1500 },
                                         SaleCase{ "Declined", 1501, 1, true, "DN", 0 },
                                         SaleCase{ "Partial", 1502, 1, true, "AP", 751 },
                                         SaleCase{ "HostSilent", 1503, 1, false, "", 0 },
                                         SaleCase{ "TerminalError", 1504, 9, false, "", 0 },
                                         SaleCase{ "CustomerCancels", 1505, 3, false, "", 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QevPosTerminal, ASaleIsVoidedOnceAndARepeatedVoidIsAnsweredAsTheFirst)
{
    Terminal terminal;
    const Result sale = terminal.Sale(1275);
    ASSERT_EQ(sale.responseCode, "AA");
    // 1275 cents must print as $12.75, and the "^" shows that nothing follows the amount on its
    // line.
    EXPECT_NE(sale.customerReceipt.find("AMOUNT $12.75^"), std::string::npos) << sale.customerReceipt;

    const Result voided = terminal.Void(sale.sequence);
    EXPECT_EQ(voided.responseCode, "AA");
    EXPECT_EQ(voided.approved, 1275);
    // The second void of the same sale must give the same code and amount as the first, so a
    // caller that missed the answer can ask again. Only a sequence number the host does not know
    // is declined.
    const Result again = terminal.Void(sale.sequence);
    EXPECT_EQ(again.responseCode, "AA");
    EXPECT_EQ(again.approved, 1275);
    EXPECT_EQ(terminal.Void("999999").responseCode, "DN");
}

TEST(QevPosTerminal, TheHostKeepsARecentWindowOfSalesThatStillVoid)
{
    Terminal terminal;
    // Twenty sales more than the host keeps push out the first twenty, numbers 0 to 19, which
    // makes sequences[20] the oldest one left.
    const int sales = static_cast<int>(CSimEngine::kKeptSales) + 20;
    std::vector<std::string> sequences;
    for (int i = 0; i < sales; ++i) {
        // The amounts run from 1000 to 5900 in steps of 100, so they all end in 00 and are
        // approved. Sale 20 is 1000 + 20 * 100 = 3000, the amount looked for in the state file
        // below.
        const Result sale = terminal.Sale(1000 + (i % 50) * 100);
        ASSERT_EQ(sale.responseCode, "AA") << i;
        sequences.push_back(sale.sequence);
    }
    const Result oldestKept = terminal.Void(sequences[20]);
    EXPECT_EQ(oldestKept.responseCode, "AA");
    EXPECT_EQ(terminal.Void(sequences.back()).responseCode, "AA");
    const std::string state = ReadBytes(terminal.Install().EngineFile("sim-state.txt"));
    size_t saleLines = 0;
    for (size_t at = state.find("sale = "); at != std::string::npos; at = state.find("sale = ", at + 1))
        ++saleLines;
    EXPECT_EQ(saleLines, CSimEngine::kKeptSales);
    // The space after the number makes the search match the whole sequence number and not the
    // start of a longer one.
    EXPECT_EQ(state.find("sale = " + sequences.front() + " "), std::string::npos);
    EXPECT_NE(state.find("sale = " + sequences[20] + " 3000\n"), std::string::npos);
    EXPECT_NE(state.find("voided = " + sequences[20] + "\n"), std::string::npos);
    EXPECT_NE(state.find("next_sequence = "), std::string::npos);
}

TEST(QevPosTerminal, ASaleTheHostAnswersLateIsChargedAndItsVoidIsAnsweredAtOnce)
{
    // Ten minutes is far longer than the test runs, so the sale's answer cannot arrive. The
    // setting delays sales only, which is why the void below is answered at once.
    Terminal terminal("sale_host_delay_ms = 600000\n");
    const Result sale = terminal.Sale(1275);
    EXPECT_FALSE(sale.answered);
    ASSERT_FALSE(sale.sequence.empty());

    const Result voided = terminal.Void(sale.sequence);
    EXPECT_TRUE(voided.answered);
    EXPECT_EQ(voided.responseCode, "AA");
    // The void gives back 1275, so the host had booked the sale although its answer never came.
    EXPECT_EQ(voided.approved, 1275);
}

TEST(QevPosTerminal, ACardReadGivesTheMaskedCard)
{
    Terminal terminal("card_number = 5454545454545454\ncard_name = DOE/JANE\ncard_expiry = 2911\n");
    auto& install = terminal.Install();
    QEV_EXPORT(install, QEV_POS_BeginOrder)();
    Field<33> tender(kDefaultTender);
    QEV_EXPORT(install, QEV_POS_SET_TenderTypePOS)(tender.bytes);
    // Neither an amount nor a transaction type has been set: an open order and a tender are enough
    // for the card to be read.
    ASSERT_EQ(Terminal::Int(QEV_EXPORT(install, QEV_POS_GET_SCATStatus)), 1);

    // The first six and last four digits stay and the six between become stars, 16 characters as
    // before. The track data below carries the same masked number, with name and expiry in clear.
    EXPECT_EQ(Terminal::Text<23>(QEV_EXPORT(install, QEV_POS_GET_PersonalAccountNumberMasked)), "545454******5454");
    EXPECT_EQ(Terminal::Text<19>(QEV_EXPORT(install, QEV_POS_GET_DorrikCardType)), "VI");
    EXPECT_EQ(Terminal::Text<5>(QEV_EXPORT(install, QEV_POS_GET_ExpirationDateMasked)), "2911");
    EXPECT_EQ(Terminal::Text<81>(QEV_EXPORT(install, QEV_POS_GET_Track1DataMasked)), "%B545454******5454^DOE/JANE^2911?");
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(Terminal::Int(QEV_EXPORT(install, QEV_POS_GET_SCATStatus)), 0) << "a card outside an order";
}

TEST(QevPosTerminal, AGiftCardPaysUpToItsBalance)
{
    Terminal terminal("gift_balance = 5000\n");
    const Result full = terminal.ManualGiftSale(1200, "6006491234567890");
    EXPECT_EQ(full.responseCode, "AA");
    // 5000 less 1200 leaves 3800, and that is all the second sale of 6000 can take. It is approved
    // in part for 3800, and the balance falls to 0.
    EXPECT_EQ(full.balance, 3800);

    // The first sale spent part of the balance.
    const Result partial = terminal.ManualGiftSale(6000, "6006491234567890");
    EXPECT_EQ(partial.responseCode, "AP");
    EXPECT_EQ(partial.approved, 3800);
    EXPECT_EQ(partial.balanceAvailable, 1);
    EXPECT_EQ(partial.balance, 0);
}

// A card the host declines or approves in part is taken back: the next sale waits for another card (the control file
// written again), as a customer asked for another card gives one; an approved card may pay the next sale.
TEST(QevPosTerminal, ADeclinedOrPartlyApprovedCardIsNotReadAgainUntilAnotherIsGiven)
{
    // Each result gets a new terminal in its own folder, so a card taken back in the first round
    // has no effect on the second.
    for (const char* result : { "decline", "partial" }) {
        SCOPED_TRACE(result);
        Terminal terminal(std::string("swipe = good\nresult = ") + result + "\n");
        EXPECT_EQ(terminal.Sale(1500).scatStatus, 1);
        // Status 0 means that the terminal is still waiting for a card. Sale then stops before
        // sending anything, so the host is not asked a second time.
        EXPECT_EQ(terminal.Sale(1500).scatStatus, 0);
        terminal.Install().WriteControl("swipe = good\nresult = approve\n");
        EXPECT_EQ(terminal.Sale(1500).responseCode, "AA");
        // The control file is not written again before this sale: the card approved just above is
        // still there and pays once more.
        EXPECT_EQ(terminal.Sale(1200).responseCode, "AA");
    }
}

TEST(QevPosTerminal, TheControlFileOverridesTheAmountRule)
{
    // By its cents 1500 would be approved, so the DN shows that the setting in the control file
    // goes first.
    Terminal terminal("result = decline\n");
    EXPECT_EQ(terminal.Sale(1500).responseCode, "DN");
    terminal.Install().WriteControl("result = partial\nswipe = bad\n");
    int32_t valid = -1;
    Field<33> bits;
    // A badly read card still gives status 1. The fault shows only in ValidateData, which is why
    // the test calls PrepareSale and not Sale, whose own check expects valid data.
    ASSERT_EQ(terminal.PrepareSale(1000), 1);
    QEV_EXPORT(terminal.Install(), QEV_POS_ValidateData)(&valid, bits.bytes);
    EXPECT_EQ(valid, 0);
    // The flags are 32 characters, one short of the field's 33 bytes, and only the last one
    // differs from 0.
    EXPECT_EQ(bits.Text(), std::string(31, '0') + "2");
}

}  // namespace
