// 1,000 copy-like texts (headings, prices with superscript cents, notes over several lines) parsed as rich-text
// markup, against Pango parsing the same texts written in its own markup. The ratio (Pango time / rich-text
// time) is printed after the table; 1 or more means the rich-text parser is as fast as Pango or faster.
// Run: build/bench/bench_RichTextBench

#include "stall/ui/experiences/RichText/RichTextParser.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>
#include <pango/pango.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Texts in one pass of either benchmark; main divides by the pass time with it too, so the printed
// rates follow when it changes.
constexpr int kTexts = 1000;

// Both members show the same words, so the two parsers work through equal text under different
// markup.
struct CopyText {
    std::string richText;
    std::string pango;
};

// One text in both markups, chosen by its number so the set mixes the shapes copy has.
CopyText MakeCopyText(int index)
{
    const std::string number = std::to_string(index);
    // Runs from 1 to 10: index 19 gives 19 % 10 + 1 = 10.
    const std::string dollars = std::to_string(index % 10 + 1);
    // Four shapes in turn, 250 of each in 1,000 texts. Index 6 gives 6 % 4 = 2, the "Order 6"
    // text.
    switch (index % 4) {
    case 0:
        // Pango's markup takes a plain number as 1024ths of a point, so 28 is written as 28 * 1024
        // = 28672. The leading FF of the rich-text colour is left out of Pango's six-digit form.
        return { "[style weight=\"bold\" size=28 color=\"#FFC8102E\"]Combo " + number + "[/style]\nOnly $" + dollars +
                     "[style special=\"superscript\"].99[/style]",
                 "<span weight=\"bold\" size=\"28672\" foreground=\"#C8102E\">Combo " + number + "</span>\nOnly $" +
                     dollars + "<sup>.99</sup>" };
    case 1:
        return { "Welcome back!\n[style italics=true]Add a drink for $" + dollars + " more[/style]",
                 "Welcome back!\n<span style=\"italic\">Add a drink for $" + dollars + " more</span>" };
    case 2:
        return { "[style font=\"Helvetica\" weight=\"semibold\" size=22]Order " + number +
                     "[/style] is ready\n[style underline=true]Thank you[/style] for visiting",
                 "<span font_family=\"Helvetica\" weight=\"semibold\" size=\"22528\">Order " + number +
                     "</span> is ready\n<span underline=\"single\">Thank you</span> for visiting" };
    default:
        // A Pango span has no attribute for alignment, so only the rich-text side carries one
        // here.
        return { "[style alignment=\"center\" color=\"#FF202020\"]Tap the screen to start your order\nor press the "
                 "red button[/style]",
                 "<span foreground=\"#202020\">Tap the screen to start your order\nor press the red button</span>" };
    }
}

const std::vector<CopyText>& CopyTexts()
{
    // Built once, on the first call; later calls return the same vector, so both benchmarks read
    // the same strings.
    static const std::vector<CopyText> texts = [] {
        std::vector<CopyText> made;
        for (int index = 0; index < kTexts; ++index) {
            made.push_back(MakeCopyText(index));
        }
        return made;
    }();
    return texts;
}

void BM_RichTextParse(benchmark::State& state)
{
    Exp56::CRichTextImageAttributes images;
    images.size = LKPoint(50, 50);
    images.keepAspect = true;
    // The default style and the image attributes serve every parse and are made before the loop,
    // outside the timing.
    const Exp56::CRichTextStyle style;
    for (auto _ : state) {
        for (const CopyText& text : CopyTexts()) {
            // A new parser and result for each text, so their construction and release count in
            // the time, as Pango's allocations do below.
            Exp56::CRichTextParser parser;
            std::unique_ptr<Exp56::CRichTextLines> lines;
            std::string error;
            // A text that fails to parse ends the whole benchmark with the parser's message, so a
            // partial pass gives no speed.
            if (!parser.Parse(text.richText, style, images, 2, lines, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            benchmark::DoNotOptimize(lines->size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_PangoParse(benchmark::State& state)
{
    for (auto _ : state) {
        for (const CopyText& text : CopyTexts()) {
            PangoAttrList* attributes = nullptr;
            char* plain = nullptr;
            // GLib needs the error pointer to be null before the call, so it is reset for each
            // text.
            GError* error = nullptr;
            // The 0 means that no character marks an accelerator, which is why the output for one
            // is null too.
            if (!pango_parse_markup(text.pango.c_str(), static_cast<int>(text.pango.size()), 0, &attributes, &plain,
                                    nullptr, &error)) {
                // The message belongs to the GError, so it is handed on before g_clear_error frees
                // it.
                state.SkipWithError(error ? error->message : "pango_parse_markup failed");
                g_clear_error(&error);
                return;
            }
            benchmark::DoNotOptimize(plain);
            // The caller owns both the attribute list and the plain text, and must release them
            // for each text or memory grows with every pass.
            pango_attr_list_unref(attributes);
            g_free(plain);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

// These names are the keys main passes to Time, so a rename has to be made in both places.
BENCHMARK(BM_RichTextParse)->Name("RichTextParse")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PangoParse)->Name("PangoParse")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    BenchTimes times(BenchTimes::Clock::Real);
    if (!times.RunAll(&argc, argv)) {
        return 1;
    }

    // A time of 2,000 for one pass would print as 1000 * 1e6 / 2000 = 500,000 texts a second.
    const std::optional<double> richText = times.Time("RichTextParse");
    const std::optional<double> pango = times.Time("PangoParse");
    // Without both times there is no ratio to print, and that still counts as success.
    if (!richText || !pango) {
        return 0;
    }
    // The adjusted times are in microseconds per 1,000 texts.
    std::printf("%d texts: rich-text parse %.0f texts/s, Pango parse %.0f texts/s, ratio %.2f\n", kTexts,
                kTexts * 1e6 / *richText, kTexts * 1e6 / *pango, *pango / *richText);
    return 0;
}
