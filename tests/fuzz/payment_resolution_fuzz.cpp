// The payment driver's resolution-file load on random bytes, as a crash or a full disk may leave the files.
// A load may reject a file but must never crash, and a record it takes must be written and read back the same.

#include "stall/modules/PaymentResolutionFile.h"
#include "utilities/FileSystem.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& Root()
{
    static const std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "payment-resolution-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        return pattern;
    }();
    // Removed when the fuzzer exits by itself; a crash leaves it for the inquest.
    static const bool removal = std::atexit([] {
                                    std::error_code error;
                                    std::filesystem::remove_all(Root(), error);
                                }) == 0;
    (void)removal;
    return root;
}

void WriteRaw(const std::string& path, const std::string& bytes)
{
    CreateDirectoryTree(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Texts that are not UTF-8 are escaped on the first write (the store link writes them the same way); from
// then on a record must come back from its file unchanged, with what is kept beside it.
void CheckRoundTrip(const CPaymentResolutionFiles& files, const CVOLM4_PaymentInfo& record,
                    const CPaymentResolutionFiles::PaymentNotes& notes)
{
    std::unique_ptr<CVOLM4_PaymentInfo> first;
    CPaymentResolutionFiles::PaymentNotes firstNotes;
    if (files.WritePaymentResolutionFile(record, notes)) {
        first = files.ReadPaymentResolutionFile(&firstNotes);
    }
    std::unique_ptr<CVOLM4_PaymentInfo> second;
    CPaymentResolutionFiles::PaymentNotes secondNotes;
    if (first && files.WritePaymentResolutionFile(*first, firstNotes)) {
        second = files.ReadPaymentResolutionFile(&secondNotes);
    }
    if (!second || second->ToJson() != first->ToJson() || firstNotes.claimedPaidCents != notes.claimedPaidCents ||
        secondNotes.claimedPaidCents != notes.claimedPaidCents) {
        std::fprintf(stderr, "payment resolution not read back the same\n");
        std::abort();
    }
}

void CheckRoundTrip(const CPaymentResolutionFiles& files, const CVOLM4_VoidInfo& record)
{
    std::unique_ptr<CVOLM4_VoidInfo> first;
    if (files.WriteVoidResolutionFile(record)) {
        first = files.ReadVoidResolutionFile();
    }
    std::unique_ptr<CVOLM4_VoidInfo> second;
    if (first && files.WriteVoidResolutionFile(*first)) {
        second = files.ReadVoidResolutionFile();
    }
    if (!second || second->ToJson() != first->ToJson()) {
        std::fprintf(stderr, "void resolution not read back the same\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte tells which files are on disk; both get the rest.
    const uint8_t which = size > 0 ? data[0] : 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    CPaymentResolutionFiles files;
    files.Configure((which & 4) ? "Carhop" : "Retail", Root());
    RemoveFile(files.GetPaymentResolutionPath());
    RemoveFile(files.GetVoidResolutionPath());
    if (which & 1) {
        WriteRaw(files.GetPaymentResolutionPath(), bytes);
    }
    if (which & 2) {
        WriteRaw(files.GetVoidResolutionPath(), bytes);
    }

    std::unique_ptr<CVOLM4_PaymentInfo> payment;
    std::unique_ptr<CVOLM4_VoidInfo> voided;
    CPaymentResolutionFiles::PaymentNotes notes;
    files.LoadResolutionFiles(payment, voided, &notes);
    if (payment) {
        CheckRoundTrip(files, *payment, notes);
    }
    if (voided) {
        CheckRoundTrip(files, *voided);
    }
    return 0;
}
