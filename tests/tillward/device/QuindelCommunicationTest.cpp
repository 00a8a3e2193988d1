/*
 * Runs CQuindelCommunication against a built library and a simulated engine, checking both sides
 * of each exchange: what the wrapper returns or logs, and the exact bytes and call counts the
 * engine recorded. The fixture owns the installation, the wrapper and the captured log, and
 * googletest builds a new one for each test. Most tests load and sign on first, then walk through
 * an order. Text written through WriteControl makes the engine misbehave in a chosen way, such as
 * a bad swipe or a failing entry.
 */
#include "tillward/device/QuindelCommunication.h"

#include "qev_pos/QevPosInstall.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Text as the library's fixed field holds it: the text, then zero bytes up to the field size.
std::string FieldBytes(const std::string& text, size_t size)
{
    // The text must not be longer than the field, since the subtraction is unsigned and would
    // wrap. FieldBytes("7", 5) gives '7' followed by four zero bytes.
    return text + std::string(size - text.size(), '\0');
}

// The wrapper on copies of the built library and the simulated engine, loaded in this process.
class QuindelCommunicationTest : public ::testing::Test {
protected:
    // Moves the captured messages into m_lines and searches everything gathered so far for an
    // exact, whole-line match. A line seen once keeps matching for the rest of the test, so a
    // check that a line is absent has to come before the step that logs it.
    bool Logged(const std::string& line)
    {
        for (std::string& message : m_log.Messages()) {
            m_lines.push_back(std::move(message));
        }
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper,
    // skipping the sign-on, and the calling test carries on.
    void LoadAndSignOn()
    {
        m_library.LoadDll();
        ASSERT_TRUE(m_library.IsDllLoaded());
        m_library.SignOn("7");
    }

    testing_support::LogCapture m_log;
    std::vector<std::string> m_lines;
    // Must stay declared before m_library, whose initializer asks it for the library path. Members
    // are destroyed in reverse order, so the wrapper also goes before the installation it was
    // loaded from.
    CQevPosInstall m_install;
    CQuindelCommunication m_library { m_install.LibraryPath() };
};

TEST_F(QuindelCommunicationTest, RunsASaleThroughTheLibraryAndTheEngine)
{
    LoadAndSignOn();
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_CheckerSignOnEx", 0), FieldBytes("1", 10));
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_CheckerSignOnEx", 1), FieldBytes("7", 5));
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_POSTVersion", 0), FieldBytes("1.1", 46));
    EXPECT_TRUE(m_library.IsScatReady());
    EXPECT_EQ(m_library.GetScatStatus(), 0);

    m_library.BeginOrder();
    m_library.SetTicketNumber("12");
    m_library.SetPurchaseAmount(1500);
    m_library.SetTenderDefault();
    m_library.SetTransactionPurchase();
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_PostTransactionNumber", 0), FieldBytes("12", 31));
    // The default tender is 32 'F' characters; the 33rd byte is the terminating zero.
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_TenderTypePOS", 0), FieldBytes("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 33));

    // Status moves from 0 after sign-on to 1 once the order has begun, and the card checks below
    // depend on it, so a mismatch ends the test here.
    ASSERT_EQ(m_library.GetScatStatus(), 1);
    std::string missingFieldBits;
    EXPECT_NE(m_library.ValidateData(missingFieldBits), 0);
    EXPECT_EQ(m_library.GetMaskedCardNumber(), "411111******1111");
    EXPECT_EQ(m_library.GetCardType(), "VI");
    EXPECT_FALSE(m_library.IsGiftCard());
    EXPECT_EQ(m_library.GetMaskedExpirationDate(), "2812");
    EXPECT_EQ(m_library.GetMaskedTrack1(), "%B411111******1111^TEST/VALKO^2812?");
    // No receipt before the host has answered, and its lines are not even counted.
    EXPECT_EQ(m_library.GetCustomerReceipt(), "");
    EXPECT_EQ(m_install.EngineCalls("QEV_EPS_GET_ReceiptCustomerLinesCount"), 0);

    m_library.SetAmountChangeAllowed(true);
    m_library.SendTransaction();
    EXPECT_EQ(m_library.GetTransactionTimeout(), 30);
    ASSERT_EQ(m_library.GetHostStatus(), 1);
    EXPECT_EQ(m_library.GetResponseCode(), "AA");
    EXPECT_EQ(m_library.GetHostResponseCode(), "00");
    EXPECT_EQ(m_library.GetApprovedAmount(), 1500);
    EXPECT_EQ(m_library.GetSequenceNumber().size(), 6u);
    EXPECT_FALSE(m_library.GetAuthorizationNumber().empty());
    const std::string customer = m_library.GetCustomerReceipt();
    // Each receipt line ends with '^', so counting that character counts the lines.
    EXPECT_EQ(std::count(customer.begin(), customer.end(), '^'), 7);
    // Searching backwards from position 0 can match only at the start, which makes this a "starts
    // with" test.
    EXPECT_EQ(customer.rfind("VALKO DRIVE-IN^SALE^", 0), 0u) << customer;
    const std::string store = m_library.GetStoreReceipt();
    EXPECT_EQ(store.substr(store.size() - 14), "MERCHANT COPY^");
    // Starts at a value that cannot be the answer, so the 0 below proves the wrapper overwrites
    // the output even when it returns false.
    int balance = 99;
    EXPECT_FALSE(m_library.GetAccountBalance(balance));
    EXPECT_EQ(balance, 0);

    m_library.TransactionComplete();
    m_library.EndOrder();
    m_library.Reset();
    EXPECT_EQ(m_library.GetHostStatus(), 0);
}

TEST_F(QuindelCommunicationTest, TypedGiftCardPaysFromItsBalance)
{
    LoadAndSignOn();
    m_library.BeginOrder();
    m_library.SetPurchaseAmount(1300);
    m_library.SetTenderGift();
    m_library.SetManualEntry();
    // The number is typed after SetManualEntry, so this sale goes ahead without waiting for a card
    // status.
    m_library.SetCardNumber("6000123412341234");
    m_library.SendTransaction();
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_TenderTypePOS", 0), FieldBytes("00080000000000000000000000000000", 33));
    ASSERT_EQ(m_library.GetHostStatus(), 1);
    EXPECT_EQ(m_library.GetResponseCode(), "AA");
    EXPECT_TRUE(m_library.IsGiftCard());
    int balance = 0;
    EXPECT_TRUE(m_library.GetAccountBalance(balance));
    EXPECT_EQ(balance, 3700);
}

// The engine's line count is not trusted under the call lock: a bounded number of lines is read, and said so.
TEST_F(QuindelCommunicationTest, AReceiptLineCountBeyondTheBoundIsCut)
{
    // Written before the library is loaded, so the inflated count is in place for the whole sale.
    m_install.WriteControl("receipt_lines = 1000\n");
    LoadAndSignOn();
    m_library.BeginOrder();
    m_library.SetPurchaseAmount(1500);
    m_library.SendTransaction();
    ASSERT_EQ(m_library.GetHostStatus(), 1);
    const std::string receipt = m_library.GetStoreReceipt();
    EXPECT_EQ(std::count(receipt.begin(), receipt.end(), '^'), CQuindelCommunication::kMaxReceiptLines);
    // Cutting the joined text afterwards would not be enough: the engine itself must be asked for
    // 200 lines, not 1000.
    EXPECT_EQ(m_install.EngineCalls("QEV_EPS_GET_ReceiptDrawerLine"), CQuindelCommunication::kMaxReceiptLines);
    EXPECT_TRUE(Logged("Warning | Receipt line count 1000 exceeds 200; only the first 200 lines are read"));
}

TEST_F(QuindelCommunicationTest, TextInputsAlwaysEndInsideTheirFields)
{
    LoadAndSignOn();
    const std::string tooLong(40, '9');
    m_library.SetCardNumber(tooLong);
    m_library.SetTicketNumber(tooLong);
    m_library.SetTransactionVoid("0000421");
    // One byte of every field is kept for the terminating zero: of 40 nines, 22 reach the 23-byte
    // card field and 30 the 31-byte ticket field. The seven-character "0000421" loses its last
    // digit and arrives as "000042".
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_PersonalAccountNumber", 0), FieldBytes(tooLong.substr(0, 22), 23));
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_PostTransactionNumber", 0), FieldBytes(tooLong.substr(0, 30), 31));
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_QEVSequenceNumber", 0), FieldBytes("000042", 7));
}

TEST_F(QuindelCommunicationTest, RefusedCallsFillWholeFieldsAndNothingBeyond)
{
    LoadAndSignOn();
    // Signed off, the library answers every gated export itself: text fields full, without a zero byte.
    m_library.SignOff();
    // With no zero byte to stop at, the wrapper has to stop at the field size. The results are
    // exactly 5, 7 and 2 spaces; anything longer would have been read from beyond the field.
    EXPECT_EQ(m_library.GetResponseCode(), "     ");
    EXPECT_EQ(m_library.GetSequenceNumber(), "       ");
    EXPECT_EQ(m_library.GetCardType(), "  ");
    EXPECT_FALSE(m_library.IsScatReady());
    EXPECT_EQ(m_library.GetScatStatus(), 4);
    std::string missingFieldBits;
    EXPECT_EQ(m_library.ValidateData(missingFieldBits), 0);
    // All 33 bytes are filled here, whereas a signed-on answer holds 32 characters and a
    // terminating zero.
    EXPECT_EQ(missingFieldBits, std::string(33, '0'));
    int balance = 5;
    EXPECT_FALSE(m_library.GetAccountBalance(balance));
    EXPECT_EQ(balance, 0);

    // Signing on again is enough to recover; the library stays loaded throughout.
    m_library.SignOn("7");
    EXPECT_TRUE(m_library.IsScatReady());
}

TEST_F(QuindelCommunicationTest, IncompleteCardDataLogsTheMissingFields)
{
    m_install.WriteControl("swipe = bad\n");
    LoadAndSignOn();
    m_library.BeginOrder();
    // A bad swipe still reports status 1, so only ValidateData reveals that the card data is
    // incomplete.
    ASSERT_EQ(m_library.GetScatStatus(), 1);
    std::string missingFieldBits;
    EXPECT_EQ(m_library.ValidateData(missingFieldBits), 0);
    EXPECT_EQ(missingFieldBits, std::string(31, '0') + "2");
    EXPECT_TRUE(Logged("Error | SCAT validation error, Missing Field Bits: " + missingFieldBits));
}

TEST_F(QuindelCommunicationTest, FailuresRaisedByTheEngineAreCaughtAndLogged)
{
    // Pairs an engine entry made to fail with the wrapper call that reaches it and the exact log
    // line expected. The lambdas also check the fallback result where the call returns one: 0 for
    // a status, an empty string for text.
    struct Case {
        const char* entry;
        std::function<void(CQuindelCommunication&)> call;
        const char* line;
    };
    const Case cases[] = {
        { "QEV_EPS_Reset", [](CQuindelCommunication& q) { q.Reset(); }, "Error | Exception caught in Reset" },
        { "QEV_EPS_GET_SCATStatus", [](CQuindelCommunication& q) { EXPECT_EQ(q.GetScatStatus(), 0); },
          "Error | Exception caught during GET_SCATStatus" },
        { "QEV_EPS_GET_ResponseCode", [](CQuindelCommunication& q) { EXPECT_EQ(q.GetResponseCode(), ""); },
          "Error | Exception caught in GET_ResponseCode" },
        { "QEV_EPS_SET_PurchaseAmount", [](CQuindelCommunication& q) { q.SetPurchaseAmount(100); },
          "Error | Exception caught in setting Purchase Amount" },
    };
    // One loaded session serves all the cases, so the wrapper must remain usable after each caught
    // failure.
    LoadAndSignOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        m_install.WriteControl(std::string("fail_entry = ") + c.entry + "\n");
        c.call(m_library);
        EXPECT_TRUE(Logged(c.line));
    }
}

TEST_F(QuindelCommunicationTest, LibraryThatDoesNotLoadGivesNeutralAnswers)
{
    struct Case {
        std::string path;
        std::string line;
    };
    // The first path does not exist; the second is a real module that lacks the needed exports, so
    // loading must fail at the export lookup and name the first one missing.
    const Case cases[] = {
        { m_install.LibraryPath() + ".missing", "Error | DLL failed to load" },
        // The engine has none of the library's exports.
        { m_install.EnginePath(),
          "Error | Export QEV_POS_CheckerSignOn missing from " + m_install.EnginePath() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A separate wrapper for each path; the fixture's own m_library is never loaded in this
        // test.
        CQuindelCommunication library(c.path);
        library.LoadDll();
        EXPECT_FALSE(library.IsDllLoaded());
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(Logged("Error | DLL failed to load"));
        library.SignOn("7");
        EXPECT_FALSE(library.IsScatReady());
        // Without a library the wrapper answers 0 itself, unlike the 4 that a loaded but
        // signed-off library gives.
        EXPECT_EQ(library.GetScatStatus(), 0);
        EXPECT_EQ(library.GetResponseCode(), "");
        EXPECT_EQ(library.GetCustomerReceipt(), "");
        int balance = 3;
        EXPECT_FALSE(library.GetAccountBalance(balance));
        EXPECT_EQ(balance, 0);
        library.UnloadDll();
        EXPECT_TRUE(Logged("Warning | DLL Already Unloaded"));
    }
}

TEST_F(QuindelCommunicationTest, LoadsAndUnloadsOnce)
{
    LoadAndSignOn();
    m_library.LoadDll();
    EXPECT_TRUE(Logged("Warning | DLL Already Loaded"));
    // The repeated load only warns, and the existing sign-on survives it.
    EXPECT_TRUE(m_library.IsScatReady());

    m_library.UnloadDll();
    EXPECT_FALSE(m_library.IsDllLoaded());
    // Checked before the second unload, because the first one must not warn and Logged would
    // remember the line from then on.
    EXPECT_FALSE(Logged("Warning | DLL Already Unloaded"));
    EXPECT_FALSE(m_library.IsScatReady());
    m_library.UnloadDll();
    EXPECT_TRUE(Logged("Warning | DLL Already Unloaded"));
}

}  // namespace
