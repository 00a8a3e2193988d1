// What the payment side reports never waits for the report worker's disk: the payment driver's facade calls, and
// the service's through the reports the shell hands it, return while the worker's write hangs.

#include "ReportManagerFixture.h"

#include "data/volm4/VOLM4_TransactionInfo.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/services/payment/PaymentFacadeReports.h"

#include "support/OutsideConnection.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace payment_path_reports_test {
namespace {

class PaymentPathReportsTest : public ReportManagerFixture {
protected:
    int StoredTraces(const std::string& type)
    {
        const std::vector<std::string> rows =
            testing_support::OutsideConnection(Reports() + "Stall_Report.db")
                .Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = '" + type + "';");
        return rows.empty() ? -1 : std::stoi(rows[0]);
    }
};

// Every report call of the payment driver, the retail module's ticket report and the payment service's calls.
void ReportLikeThePaymentSide()
{
    CPaymentFacadeReports service;
    service.ReportPaymentProcessorConnected("1.0", "Gateway", Json::Value(Json::objectValue));
    service.ReportPaymentProcessorInfo("1.0", "Gateway", Json::Value(Json::objectValue));
    service.ReportPaymentProcessorState("PaymentRunning");
    service.ReportAcceptingPaymentStarted();
    service.ReportAcceptingPaymentEnded();
    service.ReportVoidStarted();
    service.ReportVoidEnded();
    service.ReportPaymentProcessorKilled(CPaymentReports::KILLED_ECHO_TIMEOUT);
    service.ReportPaymentProcessorStarted();
    service.ReportPaymentProcessorDisconnected();

    ReportActiveTicket("T7", "0", 1);
    ReportPaymentDriverState("Retail", 5);
    ReportPaymentAttempt("T7", "0", true);
    CVOLM4_PaymentInfo payment;
    ReportPaymentCompleted(payment);
    ReportPaymentRunningEnded();
    ReportPaymentDriverState("Retail", 0);
}

TEST_F(PaymentPathReportsTest, ReturnWhileTheWorkersWriteOfTheStreamsFileHangs)
{
    Boot();
    // The boot's own records and file first, so that the pass below has the red button's trace to store.
    m_manager->Step();
    ASSERT_EQ(mkfifo((Reports() + "state_streams_b.json").c_str(), 0600), 0);
    ReportRedButtonPressed();
    ReportRedButtonReleased();

    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        m_manager->Step();
        workerDone = true;
    });
    // The trace is stored just before the file is written, and the write waits for a reader of the pipe.
    const bool stored = testing_support::WaitFor([&] { return StoredTraces("RedButton") == 1; });

    std::atomic<bool> reported = false;
    std::atomic<bool> workerDoneWhenReported = false;
    std::thread payment([&] {
        ReportLikeThePaymentSide();
        workerDoneWhenReported = workerDone.load();
        reported = true;
    });
    const bool returned = testing_support::WaitFor([&] { return reported.load(); });

    // Reading lets the worker's write go on, whatever happened above. The worker first opens the file only to make
    // sure it exists: a read that meets that opening ends empty, and the next one waits for the write.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.empty() && std::chrono::steady_clock::now() < deadline) {
        text = testing_support::ReadFile(Reports() + "state_streams_b.json");
    }
    worker.join();
    payment.join();
    ASSERT_TRUE(stored) << "the worker stored nothing";
    EXPECT_TRUE(returned) << "the payment side's reports waited for the worker's write";
    EXPECT_FALSE(workerDoneWhenReported) << "the worker's write ended before the reports returned";

    // The reports took effect: the next pass stores their closed traces.
    m_manager->Step();
    for (const char* type : { "PaymentDriver", "PaymentRunning", "VoidRunning", "AcceptingPayment" }) {
        EXPECT_GT(StoredTraces(type), 0) << type;
    }
}

}  // namespace
}  // namespace payment_path_reports_test
