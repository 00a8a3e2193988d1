/*
 * Checks the packets that CPaymentServiceRequests sends to the payment service and how it takes
 * the record out of an answer. The fixture installs a sender that keeps packets in m_sent; a test
 * makes a request, OnlyRecord checks the addressing, and the record is compared as JSON with one
 * built by hand. Some requests build their record from arguments, others copy the processor's last
 * record and replace a few members. Log lines are compared as whole lists, which works in loops
 * because Messages() empties the capture.
 */
#include "stall/modules/PaymentServiceRequests.h"

#include "stall/BusPost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using Slot = CAppBusPacket::PayloadIndex;

// The record the processor sent last: every member the copy-based requests must send back unchanged.
CPaymentInfo ProcessorRecord()
{
    CPaymentInfo record;
    record.SetOperation("PAYMENT_SWIPE");
    record.SetTicketNumber("1207");
    record.SetSubticketNumber("2");
    record.SetAmountRequested("1250");
    record.SetTipAmount(200);
    // Set to TIP so that the plain manual payment has to change it to TICKET_TENDER; a type merely
    // copied over would fail there.
    record.SetPaymentType(CPaymentInfo::TIP);
    record.SetSequenceNumber("EPS-77");
    record.SetAmountAuthorized("1450");
    record.SetCardType("VISA");
    record.SetCardNumber("************1111");
    record.SetBalance("300");
    record.SetBalanceSupported(true);
    record.SetCustomerName("J SMITH");
    record.SetState("SwipePending");
    record.SetErrorCode("SUCCESS");
    return record;
}

// Stands in for the bus: requests end up in m_sent and go nowhere else, so each test can inspect
// exactly what would have been sent.
class PaymentServiceRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_requests.SetName("Carhop");
        // The sender is handed ownership of the packet, so storing it here keeps the record alive
        // for the comparisons that follow.
        m_requests.SetSender([this](std::unique_ptr<CAppBusPacket> packet) { m_sent.push_back(std::move(packet)); });
    }

    // The one request sent, checked for its addressing; its record.
    const CPaymentInfo& OnlyRecord()
    {
        // Expects a single packet since the last clear, so a test that sends in a loop has to
        // empty m_sent before each request.
        EXPECT_EQ(m_sent.size(), 1u);
        const CAppBusPacket& packet = *m_sent.back();
        EXPECT_TRUE(packet.Matches("POST", "/send/packet"));
        EXPECT_EQ(packet.GetType(), "RQST");
        EXPECT_EQ(packet.GetTo(), "PaymentService");
        EXPECT_EQ(packet.GetFrom(), "BasePaymentDriver");
        const CPaymentInfo* record = packet.GetPayload<CPaymentInfo>(Slot::First);
        EXPECT_NE(record, nullptr);
        // The reference points into the packet held by m_sent and is valid until that is cleared.
        // Without a payment record in the first slot the caller gets the blank m_empty, so its
        // comparison can still run instead of following a null pointer.
        return record ? *record : m_empty;
    }

    LogCapture m_log;
    CPaymentServiceRequests m_requests;
    std::vector<std::unique_ptr<CAppBusPacket>> m_sent;
    CPaymentInfo m_empty;
};

TEST_F(PaymentServiceRequestsTest, BeginPaymentSendsANewRecordForTheTicket)
{
    m_requests.RequestBeginPayment("1207", "0", 0, CPaymentInfo::TIP);

    const CPaymentInfo& record = OnlyRecord();
    CPaymentInfo expected;
    expected.SetOperation("BEGIN_PAYMENT");
    expected.SetTicketNumber("1207");
    expected.SetSubticketNumber("0");
    // An amount of 0 is sent as the text "0" and not left out; the request takes a number, the
    // record holds a string.
    expected.SetAmountRequested("0");
    expected.SetPaymentType(CPaymentInfo::TIP);
    EXPECT_EQ(record.ToJson(), expected.ToJson());
    EXPECT_EQ(m_log.Messages(), std::vector<std::string> { "Trace | (Carhop) Sending BEGIN_PAYMENT request for ticket "
                                                           "1207.0 (amount due: 0 cents) to PaymentService" });
}

TEST_F(PaymentServiceRequestsTest, BeginVoidTakesTheTipTypeOnlyForVoidTypeOne)
{
    // Type 7 is neither 0 nor 1 and shows that the rule is "1 means TIP, anything else
    // TICKET_TENDER", not a test for zero.
    const struct {
        int32_t voidType;
        int32_t paymentType;
    } cases[] = { { 0, CPaymentInfo::TICKET_TENDER }, { 1, CPaymentInfo::TIP }, { 7, CPaymentInfo::TICKET_TENDER } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voidType);
        m_sent.clear();
        m_requests.RequestBeginVoid("1207", "1", "EPS-5", 1499, c.voidType);

        const CPaymentInfo& record = OnlyRecord();
        CPaymentInfo expected;
        expected.SetOperation("BEGIN_VOID");
        expected.SetTicketNumber("1207");
        expected.SetSubticketNumber("1");
        expected.SetSequenceNumber("EPS-5");
        // The amount goes out as the authorized amount; the requested amount stays at its default,
        // unlike in a begin-payment request.
        expected.SetAmountAuthorized("1499");
        expected.SetPaymentType(c.paymentType);
        EXPECT_EQ(record.ToJson(), expected.ToJson());
        EXPECT_EQ(m_log.Messages(), std::vector<std::string> { "Trace | (Carhop) Sending BEGIN_VOID request for "
                                                               "ticket 1207.1 (seq: EPS-5) to PaymentService" });
    }
}

TEST_F(PaymentServiceRequestsTest, AQueuedVoidStartsWithItsOwnTicketAmountAndType)
{
    CVOLM4_VoidInfo queued;
    queued.SetTicket("88");
    queued.SetSubticket("2");
    queued.SetEpsNumber("EPS-9");
    // The two amounts differ so that the result tells them apart: 640, the authorized one, has to
    // be sent, and 100 must not appear.
    queued.SetVoidAmount(100);
    queued.SetVoidAmountAuthorized(640);
    queued.SetVoidType(1);

    m_requests.StartQueuedVoid(queued);

    CPaymentInfo expected;
    expected.SetOperation("BEGIN_VOID");
    expected.SetTicketNumber("88");
    expected.SetSubticketNumber("2");
    expected.SetSequenceNumber("EPS-9");
    expected.SetAmountAuthorized("640");
    expected.SetPaymentType(CPaymentInfo::TIP);
    EXPECT_EQ(OnlyRecord().ToJson(), expected.ToJson());
    // The order counts as well: the queued void is announced first, then comes the line of the
    // ordinary BEGIN_VOID request.
    EXPECT_EQ(m_log.Messages(),
              (std::vector<std::string> {
                  "Info | (Carhop) Void processing TKT 88.2 EPS: EPS-9.",
                  "Trace | (Carhop) Sending BEGIN_VOID request for ticket 88.2 (seq: EPS-9) to PaymentService" }));
}

TEST_F(PaymentServiceRequestsTest, QueryStatusSendsTheOperationAlone)
{
    m_requests.RequestQueryStatus();

    // With nothing else set, a ticket number or amount left in the query would show up as a
    // difference.
    CPaymentInfo expected;
    expected.SetOperation("QUERY_STATUS");
    EXPECT_EQ(OnlyRecord().ToJson(), expected.ToJson());
    EXPECT_EQ(m_log.Messages(),
              std::vector<std::string> { "Trace | (Carhop) Sending QUERY_STATUS request to PaymentService" });
}

// Each copy-based request sends the processor's record back with only its own members replaced.
TEST_F(PaymentServiceRequestsTest, CopyBasedRequestsKeepEveryMemberTheProcessorFilledIn)
{
    const CPaymentInfo processor = ProcessorRecord();
    // The request member makes the call under test, and change applies the same replacements to
    // the expected record; the operation is set separately for all cases.
    struct Case {
        const char* operation;
        std::function<void(CPaymentServiceRequests&)> request;
        std::function<void(CPaymentInfo&)> change;
        const char* log;
    };
    const auto none = [](CPaymentInfo&) {};
    const Case cases[] = {
        { "RUN_PAYMENT_AUTO", [&](CPaymentServiceRequests& r) { r.RequestRunPaymentAuto(&processor); }, none,
          "Trace | (Carhop) Sending RUN_PAYMENT_AUTO request to PaymentService" },
        { "RUN_PAYMENT_MANUAL", [&](CPaymentServiceRequests& r) { r.RequestRunPaymentManual(&processor, "6006-1"); },
          [](CPaymentInfo& e) {
              // These three members and the operation are all that a manual payment may replace.
              // The amounts, the ticket and the sequence number "EPS-77" still have to match the
              // processor's record.
              e.SetCardType("GC");
              e.SetCardNumber("6006-1");
              e.SetPaymentType(CPaymentInfo::TICKET_TENDER);
          },
          "Trace | (Carhop) Sending RUN_PAYMENT_MANUAL request (type TICKET_TENDER) to PaymentService" },
        { "RUN_PAYMENT_MANUAL", [&](CPaymentServiceRequests& r) { r.RequestRunPaymentManualTip(&processor, "TIP-3"); },
          [](CPaymentInfo& e) {
              e.SetCardType("GC");
              e.SetCardNumber("TIP-3");
              e.SetPaymentType(CPaymentInfo::TIP);
          },
          "Trace | (Carhop) Sending RUN_PAYMENT_MANUAL request (type TIP) to PaymentService" },
        { "RUN_VOID", [&](CPaymentServiceRequests& r) { r.RequestRunVoid(&processor); }, none,
          "Trace | (Carhop) Sending RUN_VOID request to PaymentService" },
        { "END_CARD_READ", [&](CPaymentServiceRequests& r) { r.RequestEndCardRead(&processor); }, none,
          "Trace | (Carhop) Sending END_CARD_READ request to PaymentService" },
        { "END_PAYMENT", [&](CPaymentServiceRequests& r) { r.RequestEndPayment(&processor); }, none,
          "Trace | (Carhop) Sending END_PAYMENT request to PaymentService" },
        { "END_VOID", [&](CPaymentServiceRequests& r) { r.RequestEndVoid(&processor); }, none,
          "Trace | (Carhop) Sending END_VOID request to PaymentService" },
    };
    for (const Case& c : cases) {
        // Traces by log text, since two cases share the operation RUN_PAYMENT_MANUAL and differ
        // only in the type named in the log.
        SCOPED_TRACE(c.log);
        m_sent.clear();
        c.request(m_requests);

        // Starts from a full copy, so a member that the request drops or alters without being
        // listed in change makes the JSON differ.
        CPaymentInfo expected = processor;
        expected.SetOperation(c.operation);
        c.change(expected);
        EXPECT_EQ(OnlyRecord().ToJson(), expected.ToJson());
        EXPECT_EQ(m_log.Messages(), std::vector<std::string> { c.log });
    }
    // The driver keeps nothing of what it sent: its own record is untouched.
    EXPECT_EQ(processor.ToJson(), ProcessorRecord().ToJson());
}

TEST_F(PaymentServiceRequestsTest, ACopyBasedRequestWithoutAProcessorRecordSendsTheOperationAlone)
{
    // A null record is allowed: the request starts from a blank record and still goes out with its
    // operation.
    m_requests.RequestEndPayment(nullptr);

    CPaymentInfo expected;
    expected.SetOperation("END_PAYMENT");
    EXPECT_EQ(OnlyRecord().ToJson(), expected.ToJson());
}

TEST_F(PaymentServiceRequestsTest, AnswersGiveTheirRecordAndAnAnswerWithoutOneIsLoggedAndDropped)
{
    // Answers come in on /receive/packet, while the requests above leave on /send/packet.
    auto answer = MakePacket("POST", "/receive/packet");
    answer->SetPayload(Slot::First, std::make_unique<CPaymentInfo>(ProcessorRecord()));
    ASSERT_TRUE(CPaymentServiceRequests::IsProcessorAnswer(*answer));
    const std::unique_ptr<CPaymentInfo> record = m_requests.TakeProcessorRecord(*answer);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ToJson(), ProcessorRecord().ToJson());
    // Taking moves the record out of the packet, so the slot is empty afterwards and a second take
    // would find nothing.
    EXPECT_FALSE(answer->HasPayload(Slot::First));

    auto wrong = MakePacket("POST", "/receive/packet");
    // Fills the slot with a string instead of a payment record. This and the packet with no
    // payload below have to end the same way: a null result and one error line each, 2 in all.
    wrong->SetPayload(Slot::First, std::make_unique<std::string>("PAYMENT_SWIPE"));
    EXPECT_FALSE(m_requests.TakeProcessorRecord(*wrong));
    EXPECT_FALSE(m_requests.TakeProcessorRecord(*MakePacket("POST", "/receive/packet")));
    const std::vector<std::string> lines = m_log.Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Error | (Carhop) Processor packet POST /receive/packet without a payment record dropped."),
              2);

    // Method and path both have to match: the first packet has only the path right, the second
    // only the method.
    EXPECT_FALSE(CPaymentServiceRequests::IsProcessorAnswer(*MakePacket("PUT", "/receive/packet")));
    EXPECT_FALSE(CPaymentServiceRequests::IsProcessorAnswer(*MakePacket("POST", "/send/packet")));
}

}  // namespace
