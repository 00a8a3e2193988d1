/*
 * Checks the card number mask and the manager used where no terminal is attached. The test queues
 * requests, calls Step itself and pops the answers, so a queue found empty after a step means that
 * nothing more was posted. Boot succeeds, but the echo reports no sign-on, and payment and void
 * runs resolve as errors with an amount of zero.
 */
#include "tillward/device/CardNumberMask.h"
#include "tillward/device/NullDeviceManager.h"

#include "data/volm4/PaymentInfo.h"

#include <gtest/gtest.h>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

TEST(CardNumberMaskTest, ShowsOnlyTheFirstSixAndLastFour)
{
    struct Case {
        const char* number;
        const char* shown;
    };
    // Eleven characters are the first length with something to hide: 6 + 4 shown leave one star.
    // At ten, the two shown parts would be the whole number, so all of it is starred.
    const Case cases[] = {
        { "6000123412341234", "600012******1234" },
        { "12345678901", "123456*8901" },
        { "1234567890", "**********" },
        { "1234", "****" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCardNumber(c.number, "test"), c.shown) << c.number;
    }
}

// The device manager of a PC without a card terminal, stepped by the test in place of its thread.
class NullDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device.Init();
        m_device.SetInQueue(&m_toDevice);
        m_device.SetOutQueue(&m_fromDevice);
    }

    void Request(const char* resource, std::unique_ptr<CPaymentInfo> record = nullptr)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        if (record) {
            packet->SetPayload(Slot::First, std::move(record));
        }
        ASSERT_TRUE(m_toDevice.Push(packet));
    }

    CAppBusQueue m_toDevice, m_fromDevice;
    CNullDeviceManager m_device;
};

TEST_F(NullDeviceManagerTest, BootsAndEchoesAsNotSignedOn)
{
    Request("/boot");
    auto echo = std::make_unique<CPaymentInfo>();
    echo->SetID("e1");
    Request("/echo", std::move(echo));
    // One step handles both queued requests, and the answers come out in the same order.
    m_device.Step();

    std::unique_ptr<CAppBusPacket> boot = m_fromDevice.Pop();
    ASSERT_TRUE(boot);
    EXPECT_TRUE(boot->Matches("POST", "/boot"));
    EXPECT_EQ(boot->GetType(), "RESP");
    EXPECT_TRUE(boot->GetSuccess());

    std::unique_ptr<CAppBusPacket> answer = m_fromDevice.Pop();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Matches("POST", "/echo"));
    const CPaymentInfo* record = answer->GetPayload<CPaymentInfo>(Slot::First);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetID(), "e1");
    EXPECT_EQ(record->GetType(), "RESP");
    EXPECT_EQ(record->GetProcessorInfo()["CheckerSignOn"], false);
}

TEST_F(NullDeviceManagerTest, RunsResolveAsHostTimeouts)
{
    struct Case {
        const char* run;
        const char* resolution;
        const char* shownNumber;
    };
    // Only the manual run masks the number it was given; the other two hand it back as it came.
    const Case cases[] = {
        { "/payment/runmanual", "/payment/resolution", "600012******1234" },
        { "/payment/runauto", "/payment/resolution", "6000123412341234" },
        { "/void/run", "/void/resolution", "6000123412341234" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        auto run = std::make_unique<CPaymentInfo>();
        run->SetTicketNumber("12");
        run->SetCardNumber("6000123412341234");
        Request("/payment/begin", run->Clone());
        Request("/status", run->Clone());
        // The last request may take the record itself; the two before it need clones.
        Request(c.run, std::move(run));
        m_device.Step();

        std::unique_ptr<CAppBusPacket> answer = m_fromDevice.Pop();
        ASSERT_TRUE(answer);
        // The first packet is already the resolution: neither the begin nor the status request
        // gets an answer.
        EXPECT_EQ(answer->GetResource(), c.resolution);
        const CPaymentInfo* result = answer->GetPayload<CPaymentInfo>(Slot::First);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetTicketNumber(), "12");
        EXPECT_EQ(result->GetTransactionState(), "ERROR");
        EXPECT_EQ(result->GetCardNumber(), c.shownNumber);
        // Made a string first, since comparing the two pointers would not compare the text.
        if (std::string(c.run) == "/void/run") {
            EXPECT_EQ(result->GetAmountVoidedText(), "0");
        } else {
            EXPECT_EQ(result->GetAmountAuthorizedText(), "0");
        }
        // Also leaves the queue empty for the next case, which uses the same manager.
        EXPECT_FALSE(m_fromDevice.Pop());
    }
}

}  // namespace
