// A screen of about 1,000 items: parsed from its item-tree script, and parsed, compiled and made into its
// item tree through a package, against jsoncpp reading the same screen written as JSON in the script's layout
// (one value a line, the same indentation), so both files are about the same size. The ratios compare speeds
// in bytes a second of CPU time (script speed / jsoncpp speed), which also evens out what difference in size
// is left; above 1 means the script side is the faster. The aim for the parse and item tree is at least 0.5.
// Run: build/bench/bench_ScriptParserBench

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKScriptParser.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "utilities/Stream.h"
#include "utilities/ValueList.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kRows = 20;
constexpr int kCells = 25;

// One screen, written once per format by the same walk.
struct Writer {
    virtual ~Writer() = default;
    virtual void Open(const char* type) = 0;
    virtual void Value(const char* name, const std::string& text, bool quoted) = 0;
    virtual void Close() = 0;
};

void WriteScreen(Writer& out)
{
    out.Open("Item");
    out.Value("id", "screen", true);
    out.Value("width", "1920", false);
    out.Value("height", "1080", false);
    for (int row = 0; row < kRows; ++row) {
        out.Open("Item");
        out.Value("id", "row" + std::to_string(row), true);
        out.Value("height", "48", false);
        out.Value("spacing", "2.5", false);
        for (int cell = 0; cell < kCells; ++cell) {
            out.Open("Item");
            out.Value("id", "cell" + std::to_string(cell), true);
            out.Value("width", "72", false);
            out.Value("opacity", "0.75", false);
            out.Value("color", "#ff2080c0", true);
            out.Value("visible", "true", false);
            out.Open("Item");
            out.Value("id", "label", true);
            out.Value("text", "Item " + std::to_string(row * kCells + cell), true);
            out.Value("font-size", "14", false);
            out.Close();
            out.Close();
        }
        out.Close();
    }
    out.Close();
}

struct ScriptWriter : Writer {
    void Open(const char* type) override { text += indent + type + " {\n", indent += "    "; }
    void Value(const char* name, const std::string& value, bool quoted) override
    {
        text += indent + name + ": " + (quoted ? "\"" + value + "\"" : value) + "\n";
    }
    void Close() override { indent.resize(indent.size() - 4), text += indent + "}\n"; }
    std::string text;
    std::string indent;
};

// Every item an object with its type and its values, and its children in a "children" array; one value a
// line, indented as the script is.
struct JsonWriter : Writer {
    void Open(const char* type) override
    {
        if (!open.empty()) {
            text += open.back() ? ",\n" + indent + "\"children\": [\n" : ",\n";
            open.back() = false;
        }
        text += indent + "{\n";
        indent += "    ";
        text += indent + "\"type\": \"" + type + "\"";
        open.push_back(true);
    }
    void Value(const char* name, const std::string& value, bool quoted) override
    {
        text += ",\n" + indent + "\"" + name + "\": " + (quoted ? "\"" + value + "\"" : value);
    }
    void Close() override
    {
        const std::string members = indent;
        indent.resize(indent.size() - 4);
        text += open.back() ? "\n" + indent + "}" : "\n" + members + "]\n" + indent + "}";
        open.pop_back();
        if (open.empty()) {
            text += "\n";
        }
    }
    std::string text;
    std::string indent;
    std::vector<bool> open;
};

std::string MakeJson()
{
    JsonWriter writer;
    WriteScreen(writer);
    return writer.text;
}

std::string MakeScript()
{
    ScriptWriter writer;
    WriteScreen(writer);
    return writer.text;
}

constexpr int kItems = 1 + kRows * (1 + 2 * kCells);

int CountItems(const CLKBaseItem& item)
{
    int count = 1;
    for (int index = 0; index < item.GetChildCount(); ++index) {
        count += CountItems(*item.GetChildAt(index));
    }
    return count;
}

// A memory stream over a copy of the text, read again from the start by each parse.
std::unique_ptr<CMemoryStream> MakeStream(const std::string& text)
{
    auto* data = new uint8_t[text.size()];
    std::memcpy(data, text.data(), text.size());
    return std::make_unique<CMemoryStream>(data, static_cast<int>(text.size()), 4096);
}

void BM_ScriptParse(benchmark::State& state)
{
    const std::string text = MakeScript();
    const std::unique_ptr<CMemoryStream> stream = MakeStream(text);
    for (auto _ : state) {
        stream->Seek(0, CStream::kFromBeginning);
        CValueList tree;
        CLKScriptParser parser;
        if (!parser.Parse(tree, *stream, nullptr)) {
            state.SkipWithError("the script did not parse");
            break;
        }
        benchmark::DoNotOptimize(tree.GetCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A package made in code that holds the screen's script as its only type.
class ScreenPackage : public CLKPackage {
public:
    void Load() override {}
};

void BM_ScriptBuild(benchmark::State& state)
{
    const std::string text = MakeScript();
    const std::unique_ptr<CMemoryStream> stream = MakeStream(text);
    CLKPackageManager& manager = GetPackageManager();
    manager.LoadPackage("Core", new CLKCorePackage);
    manager.PushPackage("Core");
    auto* package = new ScreenPackage;
    manager.LoadPackage("Screens", package);
    manager.PushPackage("Screens");
    int items = 0;
    for (auto _ : state) {
        // Loading the script again replaces the type, so every pass parses, compiles and builds.
        stream->Seek(0, CStream::kFromBeginning);
        package->LoadScriptFile("Screen", *stream);
        const std::unique_ptr<CLKBaseItem> screen(manager.CreateItem("Screen"));
        items = screen ? CountItems(*screen) : 0;
        if (items != 1 + kItems) {
            state.SkipWithError("the screen was not built");
            break;
        }
    }
    manager.UnloadAll();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonParse(benchmark::State& state)
{
    const std::string text = MakeJson();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            state.SkipWithError(errors.c_str());
            break;
        }
        benchmark::DoNotOptimize(root.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ScriptParse)->Name("ScriptParse");
BENCHMARK(BM_ScriptBuild)->Name("ScriptParseAndBuild");
BENCHMARK(BM_JsonParse)->Name("JsonParse");

}  // namespace

int main(int argc, char** argv)
{
    // glibc hands the top of the heap back to the kernel whenever more than 128 KiB of it lies free, until a
    // freed mapped block (one over 128 KiB) raises that bound. Each pass here frees a whole tree, so by default
    // a pass could time mostly the page faults of growing the heap again (tens of microseconds each on a
    // virtual machine), and whether a pass trimmed depended on how unrelated allocations happened to fall. A
    // fixed bound keeps both sides of the ratio to their own code.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    BenchTimes times(BenchTimes::Clock::Cpu);
    if (!times.RunAll(&argc, argv)) {
        return 1;
    }

    const std::optional<double> json = times.Time("JsonParse");
    if (!json) {
        return 0;
    }
    // Bytes per microsecond are megabytes a second.
    const double scriptBytes = static_cast<double>(MakeScript().size());
    const double jsonBytes = static_cast<double>(MakeJson().size());
    const double jsonSpeed = jsonBytes / (*json / 1000.0);
    for (const auto& [name, label, aim] :
         { std::tuple { "ScriptParse", "script parse", "" },
           std::tuple { "ScriptParseAndBuild", "script parse and item tree", " (aim: at least 0.5)" } }) {
        const std::optional<double> script = times.Time(name);
        if (script) {
            const double scriptSpeed = scriptBytes / (*script / 1000.0);
            std::printf("%d items: %s %.1f us for %.0f bytes (%.1f MB/s), jsoncpp parse %.1f us for %.0f bytes "
                        "(%.1f MB/s), ratio %.2f%s\n",
                        kItems, label, *script / 1000.0, scriptBytes, scriptSpeed, *json / 1000.0,
                        jsonBytes, jsonSpeed, scriptSpeed / jsonSpeed, aim);
        }
    }
    return 0;
}
