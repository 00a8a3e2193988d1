// A generated campaign of 500 products and 50 playlists (with its product catalog) loaded by the campaign
// readers and validated by the marketing driver, against jsoncpp alone parsing the same files. The ratio
// (readers and validation / jsoncpp, in CPU time, which a busy machine disturbs least) is printed after the
// table; the aim is below 2.
// Run: build/bench/bench_CampaignLoadBench

#include "stall/modules/retail/Drivers/CampaignReader.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "support/TempDir.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Writes a synthetic campaign to a temporary folder once, then times two ways of reading it back.
// GeneratedCampaign builds the JSON in memory, with IDs that refer to each other across files, and
// records the path of each JSON file it writes. Campaign() holds the one shared instance, so both
// benchmark functions read the same files. BM_LoadAndValidate fills a reader's tables and moves
// them into a driver, while BM_JsonParse only parses the recorded paths. main runs the benchmarks
// through BenchTimes and looks the times up by registered name to print the ratios.
constexpr int kProducts = 500;
constexpr int kPlaylists = 50;
// 500 / 50 gives 10 assets per playlist, so the playlists together use each product exactly once.
// The division is integral: if kProducts stops being a multiple of kPlaylists, the last products
// land in no playlist.
constexpr int kAssetsPerPlaylist = kProducts / kPlaylists;
// Rules name products index and index + kRules, here up to 199, so twice kRules must not exceed
// kProducts or rules would name PLUs that no other file has.
constexpr int kRules = 100;

const char* const kDayparts[] = { "Breakfast", "Lunch" };
const char* const kPhases[] = { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat" };

// Product 0 becomes "1000" and product 499 becomes "1499". The same string ties together media,
// copy, pricing, catalog, playlists and rules, so all of them must get it from here.
std::string Plu(int product) { return std::to_string(1000 + product); }

Json::Value Layout(int bottom)
{
    Json::Value layout;
    layout["Bottom"] = bottom;
    layout["Left"] = 40;
    layout["Width"] = 600;
    layout["Height"] = 90;
    return layout;
}

Json::Value Overlay(const std::string& copy, int bottom)
{
    Json::Value overlay;
    overlay["CopyID"] = copy;
    overlay["Layout"] = Layout(bottom);
    return overlay;
}

// The key is the member that holds the translated value: "Text" for copy, "RelativeFileName" for
// media.
Json::Value Translation(const char* language, const char* daypart, const std::string& text, const char* key)
{
    Json::Value translation;
    translation["Language"] = language;
    translation["DayPart"] = daypart;
    translation[key] = text;
    return translation;
}

// The main text carries an @(...) token, which gives the copy tokenizer work on each entry. The
// two Spanish texts differ in daypart, one empty and one "L", so a language alone does not pick a
// single translation.
Json::Value Copy(const std::string& id, const std::string& text)
{
    Json::Value copy;
    copy["ID"] = id;
    copy["Text"] = text + ", @(CustomerFirstName)!";
    copy["Translations"].append(Translation("es", "", "Hoy: " + text, "Text"));
    copy["Translations"].append(Translation("es", "L", "Almuerzo: " + text, "Text"));
    return copy;
}

// The constructor later creates both files named here, and it finds the Spanish one as
// Translations[0], so that entry has to stay first.
Json::Value Media(const std::string& id, const std::string& file)
{
    Json::Value media;
    media["ID"] = id;
    media["RelativeFileName"] = "media/" + file + ".png";
    media["Type"] = "IMAGE";
    media["Translations"].append(Translation("es", "", "media/" + file + "-es.png", "RelativeFileName"));
    return media;
}

Json::Value Asset(const std::string& media, int duration)
{
    Json::Value asset;
    asset["MediaID"] = media;
    asset["Duration"] = duration;
    return asset;
}

// The campaign's files in a media folder, every medium an empty file, and the list of the files written.
class GeneratedCampaign {
public:
    GeneratedCampaign()
    {
        Json::Value files;
        // Records a file under its campaign member and writes it in one step, so the list embedded
        // in campaign.json cannot name a path that differs from the written one.
        const auto add = [&](const char* member, const std::string& name, const Json::Value& content) {
            files[member] = "Campaigns/Bench/" + name;
            Write("Campaigns/Bench/" + name, content);
        };

        Json::Value dayparts;
        // Counted in seconds and stepped by six hours: 18000 gives "5:00:00" for Breakfast, 39600
        // gives "11:00:00" for Lunch.
        int start = 5 * 3600;
        for (const char* name : kDayparts) {
            Json::Value& daypart = dayparts[name];
            daypart["StartTime"] = std::to_string(start / 3600) + ":00:00";
            daypart["ThemeID"] = std::string("Theme") + name;
            for (int phase = 0; phase < 5; ++phase) {
                // jsoncpp's operator[] creates missing members, so this reference already points
                // into dayparts and the appends below need no assignment back.
                Json::Value& controls = daypart["Phases"][kPhases[phase]]["Controls"];
                for (int control = 0; control < 2; ++control) {
                    Json::Value value;
                    value["Control"] = control == 0 ? "Slideshow" : "Slider";
                    value["ControlID"] = "Control" + std::to_string(control);
                    // The modulo keeps the number within 0 to 49, so the name matches a generated
                    // playlist. For Breakfast, phase 2 and control 1 give (4 + 1 + 18000) % 50 =
                    // 5, hence "Playlist5".
                    value["PlaylistID"] = "Playlist" + std::to_string((phase * 2 + control + start) % kPlaylists);
                    value["Bottom"] = 160;
                    // The two controls stand side by side, at 0 and 960, each 960 wide.
                    value["Left"] = control * 960;
                    value["Width"] = 960;
                    value["Height"] = 920;
                    controls.append(value);
                }
            }
            start += 6 * 3600;
        }
        Json::Value templateFile;
        templateFile["Version"] = "1.2";
        templateFile["Template"]["DayParts"] = dayparts;
        add("Template", "Template.json", templateFile);
        // Two members share one file. Write ignores the second request for the same name, so the
        // file is written and listed once.
        add("DriveThruTemplate", "Template.json", templateFile);

        Json::Value themes;
        themes["Version"] = "1.0";
        for (const char* name : kDayparts) {
            Json::Value theme;
            theme["ID"] = std::string("Theme") + name;
            theme["Name"] = name;
            theme["SkinDefinition"] = name;
            theme["CopyDefinition"] = std::string("Campaigns/Bench/Theme") + name + ".json";
            // An explicit array value, since a default Json::Value would be written as null
            // instead of an empty list.
            theme["Fonts"] = Json::Value(Json::arrayValue);
            themes["Themes"].append(theme);
            Json::Value themeCopy;
            themeCopy["Version"] = "1.0";
            themeCopy["Copy"].append(Copy("TrayGreeting", name));
            // Written directly rather than through add, because the theme itself names this file
            // and the campaign's file list does not. Taking the path from the theme keeps the two
            // equal.
            Write(theme["CopyDefinition"].asString(), themeCopy);
        }
        add("Themes", "Themes.json", themes);

        Json::Value media;
        Json::Value copy;
        Json::Value pricing;
        Json::Value catalog;
        media["Version"] = copy["Version"] = pricing["Version"] = "1.0";
        catalog["Header"]["Encoding"] = "UTF-8";
        for (int product = 0; product < kProducts; ++product) {
            const std::string plu = Plu(product);
            media["Media"].append(Media("Product" + plu, "product-" + plu));
            media["Media"].append(Media("Thumb" + plu, "thumb-" + plu));
            copy["Copy"].append(Copy("Caption" + plu, "Product " + plu));
            Json::Value price;
            price["PLU"] = plu;
            // Prices cycle from $1.99 to $9.99: product 0 costs $1.99, product 8 $9.99 and product
            // 9 $1.99 again.
            price["Price"] = "$" + std::to_string(product % 9 + 1) + ".99";
            pricing["Pricing"].append(price);

            Json::Value item;
            item["PLU"] = plu;
            Json::Value image;
            image["Path"] = "media/product-" + plu + ".png";
            image["Type"] = "Menu";
            item["Images"].append(image);
            Json::Value english;
            english["Language"] = "en-US";
            english["Text"] = "Product " + plu + " made @(Style), with everything on it";
            Json::Value spanish;
            spanish["Language"] = "es-MX";
            spanish["Text"] = "Producto " + plu + " hecho @(Style), con todo";
            item["Descriptions"]["Long"].append(english);
            item["Descriptions"]["Long"].append(spanish);
            Json::Value suggestion;
            // Each product suggests the next one. The modulo wraps the last, 499, back to product
            // 0, so the suggested PLU and its thumbnail exist.
            suggestion["Text"] = "Add product " + Plu((product + 1) % kProducts);
            suggestion["Type"] = "media/thumb-" + Plu((product + 1) % kProducts) + ".png";
            suggestion["DayParts"] = "BLD";
            item["SuggestiveSells"].append(suggestion);
            catalog["Items"].append(item);
        }
        add("Media", "Media.json", media);
        add("Copy", "Copy.json", copy);
        add("Pricing", "Pricing.json", pricing);
        // The catalog is no member of the campaign's file list. It is loaded separately through
        // CatalogPath(), but Write still records it, so the parsing baseline covers it too.
        Write("ProductCatalogs/Bench/productcatalog.json", catalog);

        Json::Value playlists;
        Json::Value actions;
        playlists["Version"] = actions["Version"] = "1.0";
        for (int list = 0; list < kPlaylists; ++list) {
            Json::Value playlist;
            playlist["ID"] = "Playlist" + std::to_string(list);
            playlist["Name"] = "Playlist " + std::to_string(list);
            for (int index = 0; index < kAssetsPerPlaylist; ++index) {
                // Playlist 3, index 4 gives product 34 and so PLU "1034".
                const std::string plu = Plu(list * kAssetsPerPlaylist + index);
                Json::Value asset = Asset("Product" + plu, 5000);
                asset["Thumbnail"]["MediaID"] = "Thumb" + plu;
                asset["TextOverlays"].append(Overlay("Caption" + plu, 140));
                // This overlay's CopyID is the bare PLU, which matches an entry in Pricing.json
                // and none in Copy.json.
                asset["TextOverlays"].append(Overlay(plu, 40));
                // All assets of a playlist share one action, generated below under the same
                // number.
                asset["Button"]["ActionID"] = "Action" + std::to_string(list);
                asset["Button"]["CopyID"] = "Caption" + plu;
                asset["Button"]["Layout"] = Layout(40);
                playlist["Assets"].append(asset);
            }
            playlists["Playlists"].append(playlist);
            Json::Value action;
            action["ID"] = "Action" + std::to_string(list);
            action["Type"] = "Modal";
            action["Data"] = Asset("Product" + Plu(list), 8000);
            action["Data"]["TextOverlays"].append(Overlay("Caption" + Plu(list), 860));
            actions["Actions"].append(action);
        }
        add("Playlists", "Playlists.json", playlists);
        add("Actions", "Actions.json", actions);

        Json::Value payment;
        payment["Version"] = "1.2";
        payment["Settings"]["MobileEnabled"] = true;
        payment["Settings"]["IdleTimeoutSeconds"] = 60;
        payment["Settings"]["ApprovedPaymentResultsTimeoutSeconds"] = 5;
        payment["Settings"]["ErrorPaymentResultsTimeoutSeconds"] = 8;
        add("Payment", "Payment.json", payment);

        Json::Value rules;
        Json::Value ruleCopy;
        Json::Value ruleMedia;
        rules["Version"] = "1.1";
        ruleCopy["Version"] = ruleMedia["Version"] = "1.0";
        rules["Configuration"]["RuleDelayTimeSeconds"] = 5;
        // Must name a rule that the loop below generates.
        rules["Configuration"]["DefaultLunch"] = "Rule0";
        for (int index = 0; index < kRules; ++index) {
            const std::string id = "Rule" + std::to_string(index);
            Json::Value rule;
            rule["RuleID"] = id;
            rule["Dayparts"] = index % 2 == 0 ? "BL" : "*";
            rule["PLUs"].append(Plu(index));
            // Two PLUs per rule, kRules apart: rule 7 lists "1007" and "1107", so no PLU appears
            // in two rules.
            rule["PLUs"].append(Plu(index + kRules));
            rule["PrimaryAsset"] = Asset("SS" + id, 5000);
            // The thumbnail comes from the main Media.json, whereas the primary asset's "SS" media
            // is in the rules' own media file.
            rule["ThumbnailAsset"] = Asset("Thumb" + Plu(index), 0);
            rule["CopyID"] = "SS" + id;
            rules["Rules"].append(rule);
            ruleCopy["Copy"].append(Copy("SS" + id, "Add one more"));
            ruleMedia["Media"].append(Media("SS" + id, "ss-" + id));
        }
        files["SuggestiveSellRules"] = "Campaigns/Bench/SuggestiveSellRules.json";
        files["SuggestiveSellCopy"] = "Campaigns/Bench/SuggestiveSellCopy.json";
        files["SuggestiveSellMedia"] = "Campaigns/Bench/SuggestiveSellMedia.json";
        Write(files["SuggestiveSellRules"].asString(), rules);
        Write(files["SuggestiveSellCopy"].asString(), ruleCopy);
        Write(files["SuggestiveSellMedia"].asString(), ruleMedia);

        // Creates the media files from the paths in the finished lists: 1000 campaign entries and
        // 100 rule entries with two paths each, 2200 empty files. They go straight to the folder
        // and not through Write, which keeps them out of Files() and so out of the JSON parsing.
        for (const Json::Value* list : { &media, &ruleMedia }) {
            for (const Json::Value& item : (*list)["Media"]) {
                m_dir.Write(item["RelativeFileName"].asString(), "");
                m_dir.Write(item["Translations"][0]["RelativeFileName"].asString(), "");
            }
        }

        // Comes last because it embeds the file list, which has to be complete by now.
        Json::Value campaign;
        campaign["Header"]["DeploymentID"] = "bench";
        campaign["Header"]["Name"] = "Bench";
        campaign["Campaign"]["Version"] = "5.6";
        campaign["Campaign"]["Files"] = files;
        Write("Campaigns/Bench/campaign.json", campaign);
    }

    std::string MediaPath() const { return m_dir.Str(); }
    // Names are appended without a separator, here as in Write, so the folder's string has to end
    // with one.
    std::string CampaignPath() const { return m_dir.Str() + "Campaigns/Bench/campaign.json"; }
    std::string CatalogPath() const { return m_dir.Str() + "ProductCatalogs/Bench/productcatalog.json"; }
    // Every JSON file of the set, each once.
    const std::vector<std::string>& Files() const { return m_files; }

private:
    // The first write of a name wins; later content for it is dropped without notice. This keeps
    // Files() free of duplicates, which would make the baseline parse a file twice.
    void Write(const std::string& name, const Json::Value& content)
    {
        if (m_written.emplace(name, true).second) {
            m_dir.Write(name, Json::StyledWriter().write(content));
            m_files.push_back(m_dir.Str() + name);
        }
    }

    testing_support::TempDir m_dir;
    std::map<std::string, bool> m_written;
    std::vector<std::string> m_files;
};

// Built on the first call and kept until the program ends. The benchmarks call it before their
// timing loops, so generating the files is not measured.
const GeneratedCampaign& Campaign()
{
    static const GeneratedCampaign campaign;
    return campaign;
}

// The argument selects the variant: 0 only loads, anything else also validates. Reader and driver
// are made anew in each iteration, so every load starts with fresh tables, and their construction
// and destruction count towards the time.
void BM_LoadAndValidate(benchmark::State& state)
{
    const GeneratedCampaign& campaign = Campaign();
    const bool validate = state.range(0) != 0;
    for (auto _ : state) {
        CCampaignReader reader;
        reader.SetMediaPath(campaign.MediaPath());
        reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
        std::string id;
        if (!reader.LoadCampaign(campaign.CampaignPath(), id) ||
            !reader.LoadProductCatalog(campaign.CatalogPath(), id)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the campaign did not load");
            break;
        }
        CRetailMktgDriver driver;
        // Moved, not copied, so that the measurement does not include duplicating the tables.
        driver.GetTables() = std::move(reader.Tables());
        driver.SetMediaPath(campaign.MediaPath());
        if (validate && !driver.ValidateCampaign()) {
            state.SkipWithError("the campaign did not validate");
            break;
        }
        benchmark::DoNotOptimize(driver.GetTables().playlistsTable.size());
    }
}

// One iteration parses the whole set, opening and reading the files included, to match what a load
// has to read. The builder stays outside the loop because its settings do not change.
void BM_JsonParse(benchmark::State& state)
{
    const GeneratedCampaign& campaign = Campaign();
    Json::CharReaderBuilder builder;
    for (auto _ : state) {
        for (const std::string& path : campaign.Files()) {
            std::ifstream in(path);
            Json::Value root;
            std::string errors;
            if (!Json::parseFromStream(builder, in, &root, &errors)) {
                state.SkipWithError(errors.c_str());
                return;
            }
            benchmark::DoNotOptimize(root.size());
        }
    }
}

// main looks results up by these names, so a rename has to be made there as well.
BENCHMARK(BM_LoadAndValidate)->Name("Load")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndValidate)->Name("LoadAndValidate")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Name("JsonParse")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    BenchTimes times(BenchTimes::Clock::Cpu);
    if (!times.RunAll(&argc, argv)) {
        return 1;
    }

    const std::optional<double> json = times.Time("JsonParse");
    // Without the baseline, as when a filter leaves it out, there is no ratio to print, and that
    // is not treated as a failure.
    if (!json) {
        return 0;
    }
    for (const auto& [name, label] :
         { std::pair { "LoadAndValidate", "load and validate" }, std::pair { "Load", "load alone" } }) {
        const std::optional<double> load = times.Time(name);
        if (load) {
            // A ratio of 1.50 would mean, for example, 30 ms for the load against 20 ms for
            // parsing alone. A variant without a time is left out.
            std::printf("%d products, %d playlists, %zu files: %s %.2f ms, jsoncpp parse %.2f ms, ratio %.2f "
                        "(aim: below 2)\n",
                        kProducts, kPlaylists, Campaign().Files().size(), label, *load, *json, *load / *json);
        }
    }
    return 0;
}
