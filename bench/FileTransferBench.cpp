// A 64 MiB file through the file transfer manager's block path (requests, answers, appends, saved position,
// MD5 check) in MB/s, and our MD5 against OpenSSL's on the same bytes.
// Run: build/bench/bench_FileTransferBench   (the MD5 ratio is printed after the table; aim: 0.8 or better)

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "stall/StallConfig.h"
#include "stall/core/filetransfer/FileTransferManager.h"
#include "support/TempDir.h"
#include "utilities/Md5.h"
#include "utilities/configuration/Configuration.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The benchmark plays both partners of the transfer manager on one thread: it steps the manager by
// hand, answers its block requests from memory and waits for the finished package. Two further
// benchmarks hash the same 67,108,864 bytes, once with CMD5 and once with OpenSSL. A reporter
// collects each benchmark's byte rate while the table is printed, and main turns the collected
// rates into the summary.
constexpr size_t kFileBytes = 64u << 20;

const std::vector<uint8_t>& FileBytes()
{
    // Made on the first call and shared afterwards. Each benchmark calls this before its timed
    // loop, so making the bytes is not measured, and the fixed seed gives the same content in
    // every run.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(kFileBytes);
        uint32_t seed = 12345;
        for (uint8_t& byte : made) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 23 are used because the low bits of a generator that wraps at a power of
            // two repeat after very few steps.
            byte = static_cast<uint8_t>(seed >> 16);
        }
        return made;
    }();
    return bytes;
}

// Makes the inherited Step callable from outside, so that the benchmark decides when the manager
// works.
class SteppedManager : public CFileTransferManager {
public:
    using CFileTransferManager::Step;
};

void BM_BlockPath(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FileBytes();
    CMD5 md5;
    md5.Update(file.data(), static_cast<unsigned>(file.size()));
    const std::string digest = md5.Finalize().HexDigest();
    for (auto _ : state) {
        // A new folder for each iteration keeps an earlier file or saved position from shortening
        // the transfer. This set-up lies inside the timed loop and counts towards the rate.
        testing_support::TempDir root;
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", root.Str() + "root", "Bench");
        // The names are seen from the manager: it sends on the "to" queues, which the benchmark
        // pops, and receives on the "from" queues, which the benchmark fills. They are declared
        // before the manager and so outlive it.
        CAppBusQueue toDevice, fromDevice, toChannel, fromChannel;
        SteppedManager manager;
        manager.Initialize();
        manager.SetStallDeviceQueues(&toDevice, &fromDevice);
        manager.SetChannelQueues(&toChannel, &fromChannel);
        for (const char* resource : { "/boot", "/stall/online" }) {
            auto packet = std::make_unique<CAppBusPacket>();
            packet->SetVerbResource("POST", resource);
            (void)fromDevice.Push(packet);
            manager.Step();
            manager.Step();
        }
        // The one entry carries the size and the digest worked out above, against which the
        // received file is checked. The size is passed as int32_t, which 64 MiB fits; a file of 2
        // GiB would not.
        auto package = std::make_unique<CFileTransferPackage>();
        package->SetDestinationFolder(root.Str() + "root/data/media");
        package->SetPkgRequestSource("marketing");
        package->AddEntry("big.bin", "big.bin", static_cast<int32_t>(file.size()), digest, 0);
        auto queued = std::make_unique<CAppBusPacket>();
        queued->SetVerbResource("GET", "/package");
        queued->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(package));
        (void)fromDevice.Push(queued);

        bool finished = false;
        // Ends only when a packet with a package in its first slot comes back to the device side;
        // other packets there are popped and dropped.
        while (!finished) {
            manager.Step();
            while (auto packet = toChannel.Pop()) {
                auto* message = packet->GetPayload<CVOLM4_FileTransferMessage>(CAppBusPacket::PayloadIndex::First);
                CVOLM4_FileBlock* block = message->GetFileBlock();
                // The request names the slice it wants: offset 131072 with size 65536 would copy
                // bytes 131072 to 196607. The request packet itself is turned into the answer, so
                // the fields not set here go back as the manager wrote them.
                const auto* from = file.data() + block->GetOffsetBytes();
                block->SetBytes(std::vector<uint8_t>(from, from + block->GetSizeBytes()));
                message->SetType("RESP");
                message->SetStatus(1);
                (void)fromChannel.Push(packet);
            }
            while (auto packet = toDevice.Pop()) {
                const auto* done = packet->GetPayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
                if (done) {
                    finished = true;
                    // Any status other than 3 marks the benchmark as failed; the loop still ends,
                    // because the package has come back.
                    if (done->GetEntry(0)->status != 3)
                        state.SkipWithError("the file did not pass its check");
                }
            }
        }
        DeleteConfiguration();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_Md5Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FileBytes();
    for (auto _ : state) {
        CMD5 md5;
        md5.Update(file.data(), static_cast<unsigned>(file.size()));
        benchmark::DoNotOptimize(md5.Finalize().HexDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_Md5OpenSsl(benchmark::State& state)
{
    const std::vector<uint8_t>& file = FileBytes();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_Digest(file.data(), file.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

// Real time is used here because waiting for the disk would not show in CPU time. The MD5
// benchmarks keep the default CPU time. The names set here are the keys main looks up.
BENCHMARK(BM_BlockPath)->Name("BlockPath")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Md5Ours)->Name("Md5Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5OpenSsl)->Name("Md5OpenSsl")->Unit(benchmark::kMillisecond);

class RateReporter : public benchmark::ConsoleReporter {
public:
    // The base class prints the table first. Means and medians of repeated runs are left out, so
    // with repetitions the last single run stays in the map. The key is the bare function name,
    // without suffixes such as "/iterations:2".
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("bytes_per_second");
            if (counter != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates[run.run_name.function_name] = counter->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Looked up with find, so a benchmark that was filtered out or gave no rate just drops its
    // line from the summary.
    const auto path = reporter.rates.find("BlockPath");
    // Divided by 1e6, so these are decimal megabytes: the 64 MiB file counts as 67.1 MB.
    if (path != reporter.rates.end())
        std::printf("block path %.1f MB/s\n", path->second / 1e6);
    const auto ours = reporter.rates.find("Md5Ours");
    const auto openssl = reporter.rates.find("Md5OpenSsl");
    if (ours != reporter.rates.end() && openssl != reporter.rates.end() && openssl->second > 0)
        std::printf("MD5 ours %.1f MB/s, OpenSSL %.1f MB/s, ratio %.2f\n", ours->second / 1e6, openssl->second / 1e6,
                    ours->second / openssl->second);
    return 0;
}
