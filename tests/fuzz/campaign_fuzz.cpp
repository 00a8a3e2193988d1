// The campaign readers on one input: the input as each named file of a campaign (template, themes,
// playlists, media, pricing, copy, actions, payment, the suggestive-sell files), as a product catalog and as
// a copy text; then the sample campaign with one of its files replaced by the input, loaded, validated and
// made into the experience definition of each of its dayparts. A reader may reject what it is given, but
// must never crash.

#include "stall/modules/retail/Drivers/CampaignReader.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "support/BuildPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sample's files that the input may stand in for, below its campaign folder.
const char* const kSampleFiles[] = {
    "campaign.json",
    "Template.json",
    "Themes.json",
    "ThemeCopy/Morning.json",
    "Playlists.json",
    "Media.json",
    "Copy.json",
    "Pricing.json",
    "Actions.json",
    "Payment.json",
    "SuggestiveSellRules.json",
    "SuggestiveSellCopy.json",
    "SuggestiveSellMedia.json",
};

// A private copy of the sample made once, the media folder of every load.
const std::string& Work()
{
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "campaign_fuzz.XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (!made) {
            std::abort();
        }
        fs::copy(testing_support::BuildFolder() + "/tests/data/campaign/sample", made, fs::copy_options::recursive);
        return std::string(made) + "/";
    }();
    // Removed when the fuzzer exits by itself; a crash leaves it for the inquest.
    static const bool removal = std::atexit([] {
                                    std::error_code error;
                                    fs::remove_all(Work(), error);
                                }) == 0;
    (void)removal;
    return folder;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void ReadEveryKind(const std::string& work, const std::string& text)
{
    const std::string name = "Input/input.json";
    fs::create_directories(work + "Input");
    WriteAll(work + name, text);
    CCampaignReader reader;
    reader.SetMediaPath(work);
    reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
    reader.LoadTemplateFile(name);
    reader.SetDriveThru(true);
    reader.LoadTemplateFile(name);
    reader.LoadThemesFile(name);
    reader.LoadPlaylistsFile(name);
    reader.LoadMediaFile(name);
    reader.LoadPricingFile(name);
    reader.LoadCopyFile(name);
    reader.LoadActionsFile(name);
    reader.LoadPaymentFile(name);
    reader.LoadSuggestiveSellFiles(name, name, name);
    std::string id;
    reader.LoadCampaign(work + name, id);
    reader.LoadProductCatalog(work + name, id);
    std::vector<CCopyToken> tokens;
    CRetailMktgDriver::TokenizeCopy(text, tokens);
}

// The sample with one file replaced, through load, validation and the definitions the UI would get.
void PlaySample(const std::string& work, const std::string& file, const std::string& text)
{
    const std::string path = work + "Campaigns/Sample/" + file;
    const std::string original = ReadAll(path);
    WriteAll(path, text);
    CCampaignReader reader;
    reader.SetMediaPath(work);
    reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
    std::string id;
    reader.LoadCampaign(work + "Campaigns/Sample/campaign.json", id);
    reader.LoadProductCatalog(work + "ProductCatalogs/Sample/productcatalog.json", id);
    CRetailMktgDriver driver;
    driver.GetTables() = reader.Tables();
    driver.SetMediaPath(work);
    driver.ValidateCampaign();
    std::vector<std::string> names { "", "Brunch" };
    for (const CCampaignDaypart& daypart : driver.GetTables().dayparts) {
        names.push_back(daypart.Name);
    }
    for (const std::string& name : names) {
        CExperienceDefinition definition;
        driver.BuildExperienceDefinition(name, definition);
        std::map<std::string, CExperiencePlaylistItemSet> rules;
        driver.GetSuggestiveSellRules(name, rules);
        CExperiencePlaylistItemSet set;
        driver.GetDefaultSuggestiveSellRule(name, set);
    }
    driver.GetNextDaypartStart(CTimeOfDay(86399));
    driver.GetDaypartAtTime(CTimeOfDay(0));
    WriteAll(path, original);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& work = Work();
    ReadEveryKind(work, text);
    // The input's size picks the file it replaces, so every file is met.
    const size_t files = sizeof kSampleFiles / sizeof kSampleFiles[0];
    PlaySample(work, kSampleFiles[size % files], text);
    return 0;
}
