/*
 * Boots the device manager on its own worker thread and takes one sale with a tip from swipe to
 * resolution. Requests go in through one queue, the worker acts on them, and its packets come back
 * through the other, which the test polls with a time limit. Answers are read strictly in the
 * order they were posted, so the boot answer has to be taken before the sale begins.
 */
#include "tillward/device/QEVDeviceManager.h"

#include "tillward/TillwardConfig.h"
#include "qev_pos/QevPosInstall.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
using namespace std::chrono_literals;

// The device manager on its own worker thread, on the real library and the simulated engine in this process.
class DeviceManagerWithEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTillwardConfigDefaults();
        // A window of one second that is not now: no periodic sign cycle gets in the way.
        m_device.SetTimeOfDaySource([] { return 12 * 3600; });
        m_device.Init();
        m_device.SetInQueue(&m_toDevice);
        m_device.SetOutQueue(&m_fromDevice);
        // Both queues are attached before the worker starts, so it has them from its first step.
        ASSERT_TRUE(m_device.StartThread());
    }

    void TearDown() override
    {
        m_device.Stop();
        // The worker has to be gone before Shutdown and before the configuration is deleted.
        EXPECT_TRUE(m_device.WaitForStop());
        m_device.Shutdown();
        DeleteConfiguration();
    }

    void Request(const char* resource, std::unique_ptr<CPaymentInfo> record = nullptr)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        if (record) {
            packet->SetPayload(Slot::First, std::move(record));
        }
        // A failed assertion here leaves only this helper; the test goes on and fails at the
        // missing answer.
        ASSERT_TRUE(m_toDevice.Push(packet));
    }

    // The next packet of the worker, looked for every 5 ms; null after 10 s.
    std::unique_ptr<CAppBusPacket> Answer()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::unique_ptr<CAppBusPacket> answer = m_fromDevice.Pop()) {
                return answer;
            }
            std::this_thread::sleep_for(5ms);
        }
        return nullptr;
    }

    // Without an answer or a record this gives a blank record, so the caller's comparisons fail
    // instead of following a null pointer.
    CPaymentInfo AnswerRecord(const char* resource)
    {
        std::unique_ptr<CAppBusPacket> answer = Answer();
        EXPECT_TRUE(answer && answer->GetResource() == resource) << resource;
        const CPaymentInfo* record = answer ? answer->GetPayload<CPaymentInfo>(Slot::First) : nullptr;
        return record ? *record : CPaymentInfo();
    }

    // Destroyed in reverse order: first the manager, then the queues it points to, then the
    // install its library comes from.
    CQevPosInstall m_install;
    CAppBusQueue m_toDevice, m_fromDevice;
    CQEVDeviceManager m_device { std::make_shared<CQuindelCommunication>(m_install.LibraryPath()) };
};

TEST_F(DeviceManagerWithEngineTest, BootsAndSellsWithTip)
{
    Request("/boot");
    std::unique_ptr<CAppBusPacket> boot = Answer();
    ASSERT_TRUE(boot);
    ASSERT_TRUE(boot->Matches("POST", "/boot"));
    ASSERT_TRUE(boot->GetSuccess());

    auto sale = std::make_unique<CPaymentInfo>();
    sale->SetTicketNumber("31");
    sale->SetAmountRequested("1300");
    Request("/payment/begin", sale->Clone());
    const CPaymentInfo swipe = AnswerRecord("/swipe/good");
    EXPECT_EQ(swipe.GetCardNumber(), "411111******1111");
    EXPECT_EQ(swipe.GetCustomerName(), "TEST/VALKO");
    EXPECT_EQ(swipe.GetExpYear(), "28");
    EXPECT_EQ(swipe.GetExpMonth(), "12");
    // The length 3 is given because a plain literal would end at the zero byte, which has to
    // follow the ticket number.
    EXPECT_EQ(m_install.EngineInput("QEV_EPS_SET_PostTransactionNumber", 0).substr(0, 3), std::string("31\0", 3));

    auto run = std::make_unique<CPaymentInfo>(swipe);
    // The tip comes on top of the requested amount: 1300 + 200 = 1500, which the receipt prints as
    // $15.00.
    run->SetTipAmount(200);
    Request("/payment/runauto", std::move(run));
    // The host's number for the sale comes as soon as it is sent, before the answer.
    const CPaymentInfo sent = AnswerRecord("/payment/sent");
    const CPaymentInfo result = AnswerRecord("/payment/resolution");
    EXPECT_FALSE(sent.GetSequenceNumber().empty());
    EXPECT_EQ(sent.GetSequenceNumber(), result.GetSequenceNumber());
    EXPECT_EQ(result.GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result.GetAmountAuthorizedText(), "1500");
    EXPECT_EQ(result.GetResponseCode(), "AA");
    EXPECT_EQ(result.GetCardNumber(), "411111******1111");
    EXPECT_NE(result.GetCustomerReceipt().find("AMOUNT $15.00^"), std::string::npos);
}

}  // namespace
