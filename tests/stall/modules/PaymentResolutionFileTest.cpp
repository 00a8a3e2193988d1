/*
 * Checks how CPaymentResolutionFiles keeps the last payment and void results as JSON files, using
 * real files below a temporary folder. Each test gets a fresh fixture whose instance is configured
 * as Retail. Files are put in place through its write methods or straight through m_root, and the
 * outcome is judged by the records read back, the state of the disk and the captured log lines.
 * Messages() hands over the captured lines and empties the capture, so a test that loads several
 * times drains it first to count only the lines of the next load.
 */
#include "stall/modules/PaymentResolutionFile.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Paths below the temporary root that an instance configured as "Retail" has to choose. They start
// with no slash; PathOf turns them into full paths.
constexpr const char* kRetailPayment = "data/stall/payment/paymentresolution.json";
constexpr const char* kRetailVoid = "data/stall/payment/voidresolution.json";

// Gives the members visible values and takes only the EPS number from the caller, so that number
// tells which of several written records came back. The amounts agree with a partial
// authorization: 900 due less 500 paid leaves 400.
CVOLM4_PaymentInfo SamplePayment(const std::string& eps)
{
    CVOLM4_PaymentInfo payment;
    payment.SetLane("4");
    payment.SetTicket("1207");
    payment.SetSubticket("0");
    payment.SetEpsNumber(eps);
    payment.SetTipAmount(150);
    payment.SetResolution(CVOLM4_PaymentInfo::RESOLUTION_PARTIAL_AUTH);
    payment.SetPaymentType(1);
    payment.SetOriginalAmountDue(900);
    payment.SetAmountPaid(500);
    payment.SetAmountRemaining(400);
    payment.SetCardType("VISA");
    payment.SetAuthNumber("A1");
    // The newline and the quotes have to be escaped in JSON, so a whole read-back also proves the
    // escaping in both directions.
    payment.SetCustomerReceipt("customer\nreceipt \"quoted\"");
    payment.SetStoreReceipt("store");
    payment.SetCardNumber("************1111");
    payment.SetCardHolder("J SMITH");
    payment.SetCardBalance("12.50");
    payment.SetMobileCode("4");
    return payment;
}

// The void counterpart of SamplePayment: again only the EPS number varies, to tell one record from
// another.
CVOLM4_VoidInfo SampleVoid(const std::string& eps)
{
    CVOLM4_VoidInfo record;
    record.SetTicket("1207");
    record.SetSubticket("1");
    record.SetEpsNumber(eps);
    record.SetResolved(CVOLM4_VoidInfo::RESOLVED_SUCCESS);
    record.SetVoidType(1);
    record.SetProblem("none");
    record.SetVoidAmount(725);
    record.SetVoidAmountAuthorized(725);
    return record;
}

// Masks off the file type bits and keeps the permission bits, so a regular file with st_mode
// 0100600 gives 0600. A path that cannot be examined gives 0, which fails a comparison with 0600
// just as wrong permissions would.
unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

class PaymentResolutionFileTest : public ::testing::Test {
protected:
    // The name does two jobs: it appears in the log lines as "(Retail)" and it decides which files
    // the instance uses.
    void SetUp() override { m_files.Configure("Retail", m_root.Path().string()); }

    // Plain concatenation, so Str() has to end with the separator that the relative paths lack.
    std::string PathOf(const std::string& relative) const { return m_root.Str() + relative; }

    LogCapture m_log;
    TempDir m_root;
    CPaymentResolutionFiles m_files;
};

TEST_F(PaymentResolutionFileTest, RecordsAreWrittenOwnerOnlyAndReadBackWhole)
{
    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("E-1")));
    ASSERT_TRUE(m_files.WriteVoidResolutionFile(SampleVoid("E-2")));

    EXPECT_EQ(m_files.GetPaymentResolutionPath(), PathOf(kRetailPayment));
    EXPECT_EQ(m_files.GetVoidResolutionPath(), PathOf(kRetailVoid));
    for (const char* file : { kRetailPayment, kRetailVoid }) {
        // Compares the whole mode, so any extra bit for group or others fails, and so does a
        // missing owner bit.
        EXPECT_EQ(ModeOf(PathOf(file)), 0600u) << file;
        const std::string text = m_root.Read(file);
        // Has to stop the test on an empty file, because back() on an empty string is undefined.
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_EQ(text.back(), '\n') << file;
    }
    // Nothing but the two records is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root.Path() / "data/stall/payment"),
                            std::filesystem::directory_iterator()),
              2);

    const std::unique_ptr<CVOLM4_PaymentInfo> payment = m_files.ReadPaymentResolutionFile();
    const std::unique_ptr<CVOLM4_VoidInfo> voided = m_files.ReadVoidResolutionFile();
    ASSERT_TRUE(payment);
    ASSERT_TRUE(voided);
    // Comparing the JSON text of a freshly built sample covers all members that ToJson writes in
    // one step, without a getter for each.
    EXPECT_EQ(payment->ToJson(), SamplePayment("E-1").ToJson());
    EXPECT_EQ(voided->ToJson(), SampleVoid("E-2").ToJson());
}

TEST_F(PaymentResolutionFileTest, ReadsTheRecordsInAnyLayoutWithMissingMembersAsDefaults)
{
    // Puts the members in another order than usual for a hand-made record, adds spaces and a line
    // break, and leaves most members out. The ticket and EPS numbers sit inside the nested
    // Transaction object, the amount and card type outside it.
    m_root.Write(kRetailPayment, R"({ "AMOUNTPAID" : 300, "Transaction" : { "TICKET" : "88", "EPSNUMBER" : "E-9" },
                                      "CARDTYPE" : "MC" })");
    const std::unique_ptr<CVOLM4_PaymentInfo> payment = m_files.ReadPaymentResolutionFile();
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->GetTicket(), "88");
    EXPECT_EQ(payment->GetEpsNumber(), "E-9");
    EXPECT_EQ(payment->GetAmountPaid(), 300);
    EXPECT_EQ(payment->GetCardType(), "MC");
    // Neither member is in the text above: a missing string reads as empty and a missing number as
    // 0, and the record is still accepted.
    EXPECT_EQ(payment->GetSubticket(), "");
    EXPECT_EQ(payment->GetResolution(), 0);
}

// What a load makes of each kind of file, for the payment and the void file alike, with and without a record
// already held. A held record is the newest result there is: it stays, and a file that does not read back is
// written again from it.
TEST_F(PaymentResolutionFileTest, LoadFillsAnEmptySlotAndNeverGivesUpAHeldRecord)
{
    struct Case {
        const char* name;
        const char* contents;  // null: no file
        bool loaded;           // with nothing held: a record read from the file
        const char* log;
    };
    // An empty object is a valid record with nothing but defaults, while an array is valid JSON
    // and still refused, since a record has to be an object. The last entry gives AMOUNTPAID and
    // RESOLVED the wrong kind of value in one text, so that it spoils the payment file and the
    // void file alike.
    const Case cases[] = {
        { "missing file", nullptr, false, nullptr },
        { "empty object", "{}\n", true, nullptr },
        { "array", "[ 1, 2 ]", false, "Error | (Retail) Invalid JSON format in the resolutions file" },
        { "not JSON", "EPSNUMBER=7", false, "Error | (Retail) Invalid JSON format in the resolutions file" },
        { "empty file", "", false, "Error | (Retail) Invalid JSON format in the resolutions file" },
        { "torn", R"({ "Transaction" : { "EPSNUM)", false,
          "Error | (Retail) Invalid JSON format in the resolutions file" },
        { "member of another kind", R"({ "AMOUNTPAID" : [ 1 ], "RESOLVED" : { "a" : 1 } })", false,
          "Error | (Retail) Invalid JSON format in the resolutions file" },
    };
    for (const Case& c : cases) {
        for (const bool held : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (held ? ", held" : ", none held"));
            // Each run starts with no files, so nothing that an earlier run left or rewrote can
            // decide its result.
            std::filesystem::remove_all(m_root.Path() / "data");
            // Tests the pointer and not the length: null leaves the file out, while "" creates a
            // file of zero bytes, which counts as invalid JSON.
            if (c.contents) {
                m_root.Write(kRetailPayment, c.contents);
                m_root.Write(kRetailVoid, c.contents);
            }
            auto payment = held ? std::make_unique<CVOLM4_PaymentInfo>(SamplePayment("HELD")) : nullptr;
            auto voided = held ? std::make_unique<CVOLM4_VoidInfo>(SampleVoid("HELD")) : nullptr;
            // Throws away the lines of the previous run, whose read-backs may have logged too; the
            // count below must cover this load alone.
            m_log.Messages();

            m_files.LoadResolutionFiles(payment, voided);

            // Holds for the readable "{}" file as well: its default record must not replace the
            // held one.
            if (held) {
                ASSERT_TRUE(payment && voided);
                EXPECT_EQ(payment->GetEpsNumber(), "HELD");
                EXPECT_EQ(voided->GetEpsNumber(), "HELD");
            } else if (c.loaded) {
                ASSERT_TRUE(payment && voided);
                EXPECT_EQ(payment->ToJson(), CVOLM4_PaymentInfo().ToJson());
                EXPECT_EQ(voided->ToJson(), CVOLM4_VoidInfo().ToJson());
            } else {
                EXPECT_FALSE(payment);
                EXPECT_FALSE(voided);
            }
            const std::vector<std::string> lines = m_log.Messages();
            // The rewrite is checked only for files that were refused. Each of the two files logs
            // its own error, hence a count of 2, and reading from disk afterwards shows whether
            // the held record really went back into the file.
            if (c.log) {
                EXPECT_EQ(std::count(lines.begin(), lines.end(), c.log), 2);
                if (held) {
                    const std::unique_ptr<CVOLM4_PaymentInfo> rewritten = m_files.ReadPaymentResolutionFile();
                    const std::unique_ptr<CVOLM4_VoidInfo> rewrittenVoid = m_files.ReadVoidResolutionFile();
                    ASSERT_TRUE(rewritten && rewrittenVoid);
                    EXPECT_EQ(rewritten->GetEpsNumber(), "HELD");
                    EXPECT_EQ(rewrittenVoid->GetEpsNumber(), "HELD");
                } else {
                    // A bad file is left for the next stored result to overwrite.
                    EXPECT_TRUE(m_root.Exists(kRetailPayment));
                    EXPECT_TRUE(m_root.Exists(kRetailVoid));
                }
            }
        }
    }
}

// What the claimed ticket showed paid is kept beside the payment result, in the same file: it comes back with the
// result, goes with a held result's rewrite, and a note that does not read is left out while the result still reads.
TEST_F(PaymentResolutionFileTest, WhatWasClaimedPaidIsKeptBesideThePaymentResult)
{
    const CPaymentResolutionFiles::PaymentNotes claimed { 300 };
    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("E-1"), claimed));
    CPaymentResolutionFiles::PaymentNotes notes;
    std::unique_ptr<CVOLM4_PaymentInfo> payment = m_files.ReadPaymentResolutionFile(&notes);
    ASSERT_TRUE(payment);
    // The note travels in the file but not in the record: the JSON of the record read back equals
    // that of a sample that never had a note.
    EXPECT_EQ(payment->ToJson(), SamplePayment("E-1").ToJson());
    EXPECT_EQ(notes.claimedPaidCents, 300);

    // A held result whose file does not read back is written again with its notes.
    m_root.Write(kRetailPayment, "torn {");
    // Stays empty through the whole test, as no void file is ever written here; only the payment
    // side matters.
    std::unique_ptr<CVOLM4_VoidInfo> voided;
    notes = claimed;
    m_files.LoadResolutionFiles(payment, voided, &notes);
    // The load above rewrote the torn file from the held record and its notes. Emptying both now
    // forces the second load to take them from disk, so "E-1" and 300 can come only from that
    // rewrite.
    payment.reset();
    notes = {};
    m_files.LoadResolutionFiles(payment, voided, &notes);
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->GetEpsNumber(), "E-1");
    EXPECT_EQ(notes.claimedPaidCents, 300);

    // Tries a number in quotes, a negative, a fraction, a value above the signed 32-bit maximum of
    // 2147483647, null, and an array. None of them counts as an amount in cents.
    for (const char* note : { R"("300")", "-1", "2.5", "3000000000", "null", "[ 300 ]" }) {
        SCOPED_TRACE(note);
        m_root.Write(kRetailPayment, std::string(R"({ "AMOUNTPAID" : 800, "Transaction" : { "EPSNUMBER" : "E-2" },
                                                      "CLAIMEDPAID" : )") +
                                         note + " }");
        // Starts from 300 on purpose: the load has to clear the old note, or an amount from an
        // earlier ticket would stay beside the new result.
        notes = claimed;
        // The slot must be empty, or the load would keep the held record and the 800 from the file
        // would not show up.
        payment.reset();
        m_log.Messages();
        m_files.LoadResolutionFiles(payment, voided, &notes);
        ASSERT_TRUE(payment);
        EXPECT_EQ(payment->GetAmountPaid(), 800);
        EXPECT_FALSE(notes.claimedPaidCents);
        const std::vector<std::string> lines = m_log.Messages();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Warning | (Retail) Ignoring an unreadable CLAIMEDPAID in the resolutions file"),
                  1);
    }
}

// A file that cannot be read at all (here a folder in its place) is logged and set aside, so that the next
// result can be written; nothing is thrown at the caller.
TEST_F(PaymentResolutionFileTest, AFileThatCannotBeReadIsSetAside)
{
    // Creates the last part of the path as a folder too, so something exists under the file's name
    // but reading it fails with a system error.
    std::filesystem::create_directories(PathOf(kRetailPayment));
    std::unique_ptr<CVOLM4_PaymentInfo> payment;
    std::unique_ptr<CVOLM4_VoidInfo> voided;
    m_files.LoadResolutionFiles(payment, voided);
    EXPECT_FALSE(payment);
    // The load itself has to free the path; otherwise the write further down would meet the folder
    // again.
    EXPECT_FALSE(std::filesystem::exists(PathOf(kRetailPayment)));
    const std::vector<std::string> lines = m_log.Messages();
    // Matches only the start and the end of the line, because the path between them contains the
    // temporary folder, which differs from run to run.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Error | (Retail) Could not read the resolutions file ") &&
               line.ends_with("paymentresolution.json: Is a directory");
    }));
    EXPECT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("E-1")));
    ASSERT_TRUE(m_files.ReadPaymentResolutionFile());
}

TEST_F(PaymentResolutionFileTest, ReadingAMissingFileSaysSo)
{
    EXPECT_FALSE(m_files.ReadPaymentResolutionFile());
    EXPECT_FALSE(m_files.ReadVoidResolutionFile());
    const std::vector<std::string> lines = m_log.Messages();
    // Both readers log the same text, so one payment read and one void read add up to 2.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trace | (Retail) Did not find a Payment Resolution file"), 2);
}

// A reader that opened the old file, as a crash mid-write would leave it, sees the old record whole.
TEST_F(PaymentResolutionFileTest, ANewRecordReplacesTheFileWholeAndOwnerOnly)
{
    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("OLD")));
    const std::string path = PathOf(kRetailPayment);
    // Loosens the mode first, so that 0600 after the next write shows that the new file gets its
    // own permissions and does not inherit those of the old one.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string before = m_root.Read(kRetailPayment);
    // Opened before the second write and read only after it. On POSIX an open file stays tied to
    // its old contents when another file takes over its name, whereas a rewrite in place would
    // show through this stream.
    std::ifstream oldFile(path, std::ios::binary);
    ASSERT_TRUE(oldFile.is_open());

    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("NEW")));

    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string seenByOldReader((std::istreambuf_iterator<char>(oldFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seenByOldReader, before);
    EXPECT_EQ(ModeOf(path), 0600u);
    const std::unique_ptr<CVOLM4_PaymentInfo> payment = m_files.ReadPaymentResolutionFile();
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->GetEpsNumber(), "NEW");
}

TEST_F(PaymentResolutionFileTest, AFileThatCannotBeWrittenIsReported)
{
    // A plain file where the folder should be.
    m_root.Write("data/stall/payment", "not a folder");
    // With a file in the folder's place no record can be created below it. The caller learns this
    // from the false return, not from an exception.
    EXPECT_FALSE(m_files.WritePaymentResolutionFile(SamplePayment("E-1")));
    EXPECT_FALSE(m_files.WriteVoidResolutionFile(SampleVoid("E-2")));
    const std::vector<std::string> lines = m_log.Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error | (Retail) Could not wrtie the payments resolution file"),
              2);
}

TEST_F(PaymentResolutionFileTest, DeletingRemovesTheFileAndIgnoresAMissingOne)
{
    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("E-1")));
    ASSERT_TRUE(m_files.WriteVoidResolutionFile(SampleVoid("E-2")));

    m_files.DeletePaymentResolutionFile();
    EXPECT_FALSE(m_root.Exists(kRetailPayment));
    EXPECT_TRUE(m_root.Exists(kRetailVoid));
    m_files.DeleteVoidResolutionFile();
    EXPECT_FALSE(m_root.Exists(kRetailVoid));
    // The file is already gone here. The call must do no harm, yet it still logs, which makes two
    // payment lines below against one for the void.
    m_files.DeletePaymentResolutionFile();

    const std::vector<std::string> lines = m_log.Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trace | (Retail) Deleting Payment Resolution File"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trace | (Retail) Deleting Void Resolution File"), 1);
}

// The retail and the carhop driver run side by side: neither resends, overwrites or deletes the other's result.
TEST_F(PaymentResolutionFileTest, EachDriverKeepsItsOwnFiles)
{
    // Shares the root folder with m_files, so only the configured name can keep the two sets of
    // files apart.
    CPaymentResolutionFiles carhop;
    carhop.Configure("Carhop", m_root.Path().string());
    EXPECT_NE(carhop.GetPaymentResolutionPath(), m_files.GetPaymentResolutionPath());
    EXPECT_NE(carhop.GetVoidResolutionPath(), m_files.GetVoidResolutionPath());

    // Retail stores no void while Carhop does, so an empty retailVoid after the load shows that
    // the other driver's void was not picked up.
    ASSERT_TRUE(m_files.WritePaymentResolutionFile(SamplePayment("RETAIL")));
    ASSERT_TRUE(carhop.WritePaymentResolutionFile(SamplePayment("CARHOP")));
    ASSERT_TRUE(carhop.WriteVoidResolutionFile(SampleVoid("CARHOP-VOID")));

    std::unique_ptr<CVOLM4_PaymentInfo> retailPayment;
    std::unique_ptr<CVOLM4_VoidInfo> retailVoid;
    m_files.LoadResolutionFiles(retailPayment, retailVoid);
    ASSERT_TRUE(retailPayment);
    EXPECT_EQ(retailPayment->GetEpsNumber(), "RETAIL");
    EXPECT_FALSE(retailVoid);

    // Deletes between the two loads, so the Carhop load also proves that its payment file outlived
    // the removal of the Retail one.
    m_files.DeletePaymentResolutionFile();
    std::unique_ptr<CVOLM4_PaymentInfo> carhopPayment;
    std::unique_ptr<CVOLM4_VoidInfo> carhopVoid;
    carhop.LoadResolutionFiles(carhopPayment, carhopVoid);
    ASSERT_TRUE(carhopPayment);
    ASSERT_TRUE(carhopVoid);
    EXPECT_EQ(carhopPayment->GetEpsNumber(), "CARHOP");
    EXPECT_EQ(carhopVoid->GetEpsNumber(), "CARHOP-VOID");
    // Configuring the second instance must not have moved the first, as it would if the paths were
    // shared between instances.
    EXPECT_EQ(m_files.GetPaymentResolutionPath(), PathOf(kRetailPayment));
}

}  // namespace
