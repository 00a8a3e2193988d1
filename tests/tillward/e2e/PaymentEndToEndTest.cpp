#include "tillward/e2e/TillwardHarness.h"

#include "platform/qev_eps_sim/loader/FileVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/BuildPaths.h"

namespace {

using payment_e2e::Request;
using payment_e2e::Sale;
using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;

void ExpectAnswer(const std::optional<CPaymentInfo>& answer, const char* type, const char* errorCode, const char* state)
{
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetType(), type);
    EXPECT_EQ(answer->GetErrorCode(), errorCode);
    EXPECT_EQ(answer->GetState(), state);
    EXPECT_EQ(answer->GetGateway(), "QEV Quindel");
}

// A copy of the engine file whose embedded "FileVersion" record says version instead.
std::string WithFileVersion(std::string engine, const std::string& version)
{
    const std::string key("\xBD\x04\xEF\xFE" "FileVersion\0", 16);
    const size_t record = engine.find(key);
    if (record == std::string::npos) {
        return std::string();
    }
    std::string value(sizeof(FileVersionRecord::value), '\0');
    value.replace(0, version.size(), version);
    engine.replace(record + key.size(), value.size(), value);
    return engine;
}

// The stall's payment processor client and the real program with QEV_POS and the simulated engine.
class PaymentEndToEndTest : public ::testing::Test {
protected:
    void StartAndConnect()
    {
        ASSERT_TRUE(m_install.Start());
        ASSERT_TRUE(m_link->Connect(m_install.Port()));
        ASSERT_EQ(m_link->WaitUntilBooted(), "Idle");
    }

    // A sale through its stall operations: begin, the card on the terminal, the run, the end.
    CPaymentInfo RunSale(const char* ticket, const char* requested, int tip)
    {
        ExpectAnswer(m_link->Ask(Sale("BEGIN_PAYMENT", ticket, requested)), "RESP", "SUCCESS", "PaymentActive");
        const std::optional<CPaymentInfo> swipe = m_link->ReceiveOperation("PAYMENT_SWIPE");
        ExpectAnswer(swipe, "DATA", "SUCCESS", "SwipePending");
        if (!swipe) {
            return CPaymentInfo();
        }
        EXPECT_EQ(swipe->GetCardNumber(), "411111******1111");
        EXPECT_EQ(swipe->GetCardType(), "VI");
        EXPECT_EQ(swipe->GetCustomerName(), "TEST/VALKO");
        EXPECT_EQ(swipe->GetExpYear(), "28");
        EXPECT_EQ(swipe->GetExpMonth(), "12");

        CPaymentInfo run = *swipe;
        run.SetOperation("RUN_PAYMENT_AUTO");
        run.SetTipAmount(tip);
        const std::optional<CPaymentInfo> result = m_link->Ask(run);
        ExpectAnswer(result, "DATA", "SUCCESS", "PaymentResolved");
        ExpectAnswer(m_link->Ask(Request("END_PAYMENT")), "RESP", "SUCCESS", "Idle");
        return result.value_or(CPaymentInfo());
    }

    CPaymentInfo RunVoid(const std::string& sequenceNumber)
    {
        CPaymentInfo begin = Request("BEGIN_VOID");
        begin.SetSequenceNumber(sequenceNumber);
        ExpectAnswer(m_link->Ask(begin), "RESP", "SUCCESS", "VoidActive");
        CPaymentInfo run = begin;
        run.SetOperation("RUN_VOID");
        const std::optional<CPaymentInfo> result = m_link->Ask(run);
        ExpectAnswer(result, "DATA", "SUCCESS", "VoidResolved");
        ExpectAnswer(m_link->Ask(Request("END_VOID")), "RESP", "SUCCESS", "Idle");
        return result.value_or(CPaymentInfo());
    }

    TillwardInstall m_install { testing_support::BuildFolder() };
    // Made anew for each start of the program.
    std::unique_ptr<StallPaymentLink> m_link = std::make_unique<StallPaymentLink>();
};

TEST_F(PaymentEndToEndTest, SalesVoidsAndCardReadsAreAnsweredFromTheTerminal)
{
    // The sale the host never answers ends after the engine's time-out.
    m_install.Control("transaction_timeout_s = 1\n");
    StartAndConnect();

    const std::optional<CPaymentInfo> echo = m_link->Ask(Request("ECHO"));
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->GetType(), "RESP");
    EXPECT_TRUE(echo->GetProcessorInfo()["CheckerSignOn"].asBool());

    // The simulated host answers by the cents of the amount.
    struct Case {
        const char* what;
        const char* requested;
        int tip;
        const char* state;
        const char* authorized;
        const char* responseCode;
    };
    const Case cases[] = {
        { "sale", "1300", 0, "FULL_AUTH", "1300", "AA" },
        { "sale with tip", "1300", 200, "FULL_AUTH", "1500", "AA" },
        { "partial approval", "1002", 0, "PARTIAL_AUTH", "501", "AP" },
        { "decline", "1001", 0, "DECLINE", "0", "DN" },
        { "host never answers", "1003", 0, "ERROR", "0", "" },
    };
    std::string tippedSale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each sale is a customer's own card: a declined or partly approved one is taken back.
        m_install.Control(std::string("transaction_timeout_s = 1\n# the card of the ") + c.what + "\n");
        const CPaymentInfo result = RunSale("40", c.requested, c.tip);
        EXPECT_EQ(result.GetOperation(), "RUN_PAYMENT_AUTO");
        EXPECT_EQ(result.GetTicketNumber(), "40");
        EXPECT_EQ(result.GetTransactionState(), c.state);
        EXPECT_EQ(result.GetAmountAuthorizedText(), c.authorized);
        EXPECT_EQ(result.GetResponseCode(), c.responseCode);
        EXPECT_EQ(result.GetCardNumber(), "411111******1111");
        if (*c.responseCode != '\0') {
            EXPECT_FALSE(result.GetSequenceNumber().empty());
            EXPECT_NE(result.GetCustomerReceipt().find("CUSTOMER COPY^"), std::string::npos);
            EXPECT_NE(result.GetStoreReceipt().find("MERCHANT COPY^"), std::string::npos);
        }
        if (c.tip != 0) {
            tippedSale = result.GetSequenceNumber();
        }
    }

    // A sale voids once; a repeated void of it is answered as the first, and a void of no sale is declined.
    const CPaymentInfo voided = RunVoid(tippedSale);
    EXPECT_EQ(voided.GetOperation(), "RUN_VOID");
    EXPECT_EQ(voided.GetTransactionState(), "SUCCESS");
    EXPECT_EQ(voided.GetAmountVoidedText(), "1500");
    EXPECT_EQ(voided.GetSequenceNumber(), tippedSale);
    const CPaymentInfo again = RunVoid(tippedSale);
    EXPECT_EQ(again.GetTransactionState(), "SUCCESS");
    EXPECT_EQ(again.GetAmountVoidedText(), "1500");
    EXPECT_EQ(RunVoid("999999").GetTransactionState(), "DECLINE");

    // A gift card number typed at the stall.
    ExpectAnswer(m_link->Ask(Sale("BEGIN_PAYMENT", "41", "1300")), "RESP", "SUCCESS", "PaymentActive");
    ASSERT_TRUE(m_link->ReceiveOperation("PAYMENT_SWIPE"));
    CPaymentInfo manual = Sale("RUN_PAYMENT_MANUAL", "41", "1300");
    manual.SetCardNumber("6000123412341234");
    const std::optional<CPaymentInfo> gift = m_link->Ask(manual);
    ExpectAnswer(gift, "DATA", "SUCCESS", "PaymentResolved");
    EXPECT_EQ(gift->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(gift->GetCardNumber(), "600012******1234");
    EXPECT_EQ(gift->GetBalanceText(), "3700");
    EXPECT_TRUE(gift->GetBalanceSupported());
    ExpectAnswer(m_link->Ask(Request("END_PAYMENT")), "RESP", "SUCCESS", "Idle");

    // A card read reports every card until the stall ends it.
    ExpectAnswer(m_link->Ask(Request("BEGIN_CARD_READ")), "RESP", "SUCCESS", "CardReadActive");
    const std::optional<CPaymentInfo> card = m_link->ReceiveOperation("CARD_READ_SWIPE");
    ExpectAnswer(card, "DATA", "SUCCESS", "CardReadActive");
    EXPECT_EQ(card->GetCardNumber(), "411111******1111");
    EXPECT_EQ(card->GetCustomerName(), "TEST/VALKO");
    std::vector<CPaymentInfo> passed;
    ASSERT_TRUE(m_link->Send(Request("END_CARD_READ")));
    ExpectAnswer(m_link->ReceiveOperation("END_CARD_READ", &passed), "RESP", "SUCCESS", "Idle");
    for (const CPaymentInfo& more : passed) {
        EXPECT_EQ(more.GetOperation(), "CARD_READ_SWIPE");
    }

    EXPECT_EQ(m_install.Stop(), 0);
}

// The host behind the terminal outlives the program: a sale voids after a restart, and a void repeated after
// another restart (its first answer lost) settles as voided.
TEST_F(PaymentEndToEndTest, SaleOfAnEarlierRunIsVoidedOnce)
{
    StartAndConnect();
    const CPaymentInfo sale = RunSale("51", "1300", 0);
    ASSERT_EQ(sale.GetTransactionState(), "FULL_AUTH");
    ASSERT_EQ(m_install.Stop(), 0);
    m_link = std::make_unique<StallPaymentLink>();

    StartAndConnect();
    const CPaymentInfo voided = RunVoid(sale.GetSequenceNumber());
    EXPECT_EQ(voided.GetTransactionState(), "SUCCESS");
    EXPECT_EQ(voided.GetAmountVoidedText(), "1300");
    ASSERT_EQ(m_install.Stop(), 0);
    m_link = std::make_unique<StallPaymentLink>();

    StartAndConnect();
    EXPECT_EQ(RunVoid(sale.GetSequenceNumber()).GetTransactionState(), "SUCCESS");
    EXPECT_EQ(m_install.Stop(), 0);
}

TEST_F(PaymentEndToEndTest, EngineUpdateIsAppliedAtLoadAndRecorded)
{
    // Files of the engine folder change here: the engine is a copy, not a link to the build.
    const std::string engine = m_install.EngineFolder() + "QEV_EPS.so";
    const std::string built = std::filesystem::read_symlink(engine);
    const std::string shipped = ReadFileVersion(built);
    ASSERT_FALSE(shipped.empty());
    std::filesystem::remove(engine);
    std::filesystem::copy_file(built, engine);
    const std::string update = WithFileVersion(testing_support::ReadFile(built), "9.9.999.1");
    ASSERT_FALSE(update.empty());
    std::ofstream(m_install.EngineFolder() + "QEV_EPS.UPD", std::ios::binary) << update;

    StartAndConnect();
    const CPaymentInfo sale = RunSale("50", "1300", 0);
    EXPECT_EQ(sale.GetTransactionState(), "FULL_AUTH");
    ASSERT_EQ(m_install.Stop(), 0);

    EXPECT_EQ(ReadFileVersion(engine), "9.9.999.1");
    EXPECT_EQ(ReadFileVersion(m_install.EngineFolder() + "QEV_EPS.OLD"), shipped);
    EXPECT_TRUE(std::filesystem::exists(m_install.EngineFolder() + "QEV_EPS.UPD"));
    EXPECT_EQ(ReadFileVersion(built), shipped);

    // The versions are recorded before the engine loads: the next start records the update.
    const std::string lastUpdate = m_install.EngineFolder() + "LastUpdate.ini";
    EXPECT_NE(testing_support::ReadFile(lastUpdate).find("[QEV_EPS.so]\nUpdateTimestamp="), std::string::npos);
    EXPECT_NE(testing_support::ReadFile(lastUpdate).find("CurrentVersion=" + shipped), std::string::npos);
    StartAndConnect();
    ASSERT_EQ(m_install.Stop(), 0);
    const std::string recorded = testing_support::ReadFile(lastUpdate);
    EXPECT_NE(recorded.find("PreviousVersion=" + shipped + "\nCurrentVersion=9.9.999.1"), std::string::npos)
        << recorded;
}

}  // namespace
