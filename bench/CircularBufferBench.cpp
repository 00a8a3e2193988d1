// Packets per second handed from one thread to another through the bus's ring queue, and through
// boost::lockfree::spsc_queue with the same payload (a pointer to a packet) and the same capacity.
// Run: build/bench/bench_CircularBufferBench   (the ratio is printed after the table)

#include <benchmark/benchmark.h>

#include <boost/lockfree/spsc_queue.hpp>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utilities/app_bus/AppBusPacket.h"
#include "utilities/app_bus/CircularBuffer.h"

namespace {

constexpr int kCapacity = CCircularBuffer<CAppBusPacket>::kDefaultCapacity;
// More packets than can ever be queued at once, so a pointer is never in the queue twice.
constexpr size_t kPoolSize = 16384;

// Packets made once, so that the runs time the hand-over and not the allocator.
std::vector<std::unique_ptr<CAppBusPacket>> MakePool()
{
    std::vector<std::unique_ptr<CAppBusPacket>> pool;
    for (size_t i = 0; i < kPoolSize; ++i) {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/send/packet");
        pool.push_back(std::move(packet));
    }
    return pool;
}

const std::vector<std::unique_ptr<CAppBusPacket>>& Pool()
{
    static const std::vector<std::unique_ptr<CAppBusPacket>> pool = MakePool();
    return pool;
}

// The pool's packets are lent to the ring, never given: whatever comes out is released, not deleted.
struct RingQueue {
    CCircularBuffer<CAppBusPacket> queue { kCapacity };

    bool Push(CAppBusPacket* packet)
    {
        std::unique_ptr<CAppBusPacket> lent(packet);
        if (queue.Push(lent))
            return true;
        (void)lent.release();
        return false;
    }
    CAppBusPacket* Pop() { return queue.Pop().release(); }
};

struct BoostQueue {
    boost::lockfree::spsc_queue<CAppBusPacket*> queue { static_cast<size_t>(kCapacity) };

    bool Push(CAppBusPacket* packet) { return queue.push(packet); }
    CAppBusPacket* Pop()
    {
        CAppBusPacket* packet = nullptr;
        return queue.pop(packet) ? packet : nullptr;
    }
};

// Thread 0 pushes one packet per iteration, thread 1 takes one; both spin while the queue is full or empty.
template <class Queue>
void BM_PacketHandOver(benchmark::State& state)
{
    static Queue* queue = nullptr;
    const auto& pool = Pool();
    if (state.thread_index() == 0)
        queue = new Queue;
    // The first iteration is a barrier of both threads, so the queue exists before either uses it.
    if (state.thread_index() == 0) {
        size_t next = 0;
        for (auto _ : state) {
            while (!queue->Push(pool[next].get())) {
            }
            next = next + 1 == kPoolSize ? 0 : next + 1;
        }
    } else {
        size_t taken = 0;
        for (auto _ : state) {
            CAppBusPacket* packet = nullptr;
            while (!(packet = queue->Pop())) {
            }
            benchmark::DoNotOptimize(packet->GetVerb().size());
            ++taken;
        }
        state.counters["packets_per_second"] =
            benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
    }
    // Both threads leave the loop together; both took the same count, so the queue is empty here.
    if (state.thread_index() == 0) {
        delete queue;
        queue = nullptr;
    }
}

BENCHMARK_TEMPLATE(BM_PacketHandOver, RingQueue)->Name("CCircularBuffer")->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PacketHandOver, BoostQueue)->Name("spsc_queue")->Threads(2)->UseRealTime();

// Prints the table as usual and keeps each benchmark's rate for the ratio line: the mean of its
// repetitions when there are several, else its one run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("packets_per_second");
            if (counter == run.counters.end())
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean") {
                rates[name] = counter->second.value;
                fromMean[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !fromMean[name]) {
                rates[name] = counter->second.value;
            }
        }
    }
    std::map<std::string, double> rates;

private:
    std::map<std::string, bool> fromMean;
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

    const auto ring = reporter.rates.find("CCircularBuffer");
    const auto boost = reporter.rates.find("spsc_queue");
    if (ring != reporter.rates.end() && boost != reporter.rates.end() && boost->second > 0)
        std::printf("CCircularBuffer %.3g packets/s, spsc_queue %.3g packets/s, ratio %.2f\n", ring->second,
                    boost->second, ring->second / boost->second);
    return 0;
}
