/*
 * Switches the retail screen between experiences as marketing proposals arrive, and passes bus
 * packets to the driver of the running one. HandlePacket stores a proposal; Tick takes it up,
 * moves from NoExperience through Loading to Running and starts the driver once the loader thread
 * has ended. That thread shares a LoadJob with the main thread: the job's lock guards what the
 * loader hands on, and its abandoned flag cuts off a loader given up at shutdown. Load has to come
 * before the first Tick, as it registers the drivers and packages that proposals name.
 */
#include "stall/ui/modes/RetailUIMode.h"

#include "data/marketing/DayPart.h"
#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "stall/ui/packages/Exp56Package.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "stall/ui/packages/MarketingPackage.h"
#include "utilities/ByteBuffer.h"
#include "utilities/Path.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kRetailUIModeCategory = "RETAIL UI MODE";
constexpr const char* kRetailUIModeSource = "Retail Mode";
constexpr const char* kRetailUIModeModuleManager = "Module Mgr";
// Every experience is registered under this one name, so StopExperience unloads the old one before
// the next is loaded.
constexpr const char* kExperiencePackage = "Experience";
constexpr const char* kMarketingPackage = "ExperienceMktg";
constexpr const char* kRetailUIModeProfilePackage = "CustomerProfile";
constexpr const char* kRetailUIModeProfileImage = "customer_profile.jpg";
constexpr const char* kRetailUIModeBaseId = "MainId.base";
constexpr const char* kLoadingId = "ExperienceLoading";
constexpr const char* kLoadingDotsPath = "MainId.base.ExperienceLoading.animation.dots";
constexpr const char* kLoadingTimer = "PaymentModeProcessing";
constexpr float kLoadingDotsSeconds = 0.25f;
constexpr int kRetailUIModeUIModeType = 1;

using Slot = CAppBusPacket::PayloadIndex;

int ConfigInt(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetInt(group, name) : 0;
}

bool ConfigBool(const char* group, const char* name)
{
    return g_pConfiguration && g_pConfiguration->GetBool(group, name);
}

}  // namespace

// What one loader works on. The loader thread holds it, so it outlives the mode when a loader is left running at
// shutdown; what the loader hands to the package manager or the driver is handed under the lock, and only
// while the mode has not given the load up.
struct CRetailUIMode::LoadJob {
    // Held by the loader while it registers a package or calls the driver, and by the mode while
    // it changes the stack or gives the load up, so neither sees the other half done. The slow
    // loading itself runs without it, or the main thread could stall.
    std::mutex lock;
    // Goes from false to true once and never back; the loader reads it after taking the lock,
    // right before each hand-over.
    bool abandoned = false;
    // Whether a package the loader registers goes on the stack: the mode is active (set by the mode, under the
    // lock).
    bool stackPackages = false;
    // The same event as m_loaderDone, kept alive by the job so that a loader left running can
    // still set it.
    std::shared_ptr<CEvent> done;

    std::string experience;
    std::string mediaFolder;
    // Borrowed: m_packages owns it, or orphanedPackage once AbandonLoader has moved it there. The
    // address stays the same, so the loader may go on using it.
    CLKPackage* package = nullptr;
    // The experience package once the mode gave the load up before it was registered: freed with the job.
    std::unique_ptr<CLKPackage> orphanedPackage;
    bool packageRegistered = false;

    // Standard marketing.
    std::shared_ptr<const StandardMarketingRecord> record;
    ContentTables tables;

    // Legacy marketing: used under the lock only, while not abandoned (the mode keeps them).
    CBaseExperienceDriver* driver = nullptr;
    const CDaypart* daypart = nullptr;
    const CMarketingDataHandle* dataHandle = nullptr;

    // Belongs to the job until LoadMarketingPackage releases it; if the load is given up before
    // that, it is freed with the job.
    std::unique_ptr<CMarketingPackage> marketing;
    // Set once the package manager holds it.
    CMarketingPackage* registeredMarketing = nullptr;

    // Loads the experience package off the lock (it takes long), then registers and stacks it. False when the
    // mode gave the load up.
    bool LoadExperiencePackage()
    {
        // The loaded flag is also what UnloadExperiences goes by when it decides whether to delete
        // the package itself.
        if (!package->IsLoaded()) {
            package->Load();
            package->SetLoaded(true);
        }
        std::lock_guard<std::mutex> hold(lock);
        // Asked only after the slow part, as the load may have been given up during it; nothing is
        // registered then.
        if (abandoned) {
            return false;
        }
        CLKPackageManager& packages = GetPackageManager();
        packages.LoadPackage(kExperiencePackage, package);
        packageRegistered = true;
        if (stackPackages && packages.IsPackageLoaded(kExperiencePackage)) {
            packages.PushPackage(kExperiencePackage);
        }
        return true;
    }

    bool LoadMarketingPackage()
    {
        if (!marketing->IsLoaded()) {
            marketing->Load();
            marketing->SetLoaded(true);
        }
        std::lock_guard<std::mutex> hold(lock);
        if (abandoned) {
            return false;
        }
        CLKPackageManager& packages = GetPackageManager();
        // Ownership is let go under the lock; from here on StopExperience deletes the package
        // after it has unloaded it.
        registeredMarketing = marketing.release();
        packages.LoadPackage(kMarketingPackage, registeredMarketing);
        if (stackPackages && packages.IsPackageLoaded(kMarketingPackage)) {
            packages.PushPackage(kMarketingPackage);
        }
        return true;
    }

    // Both loaders return through here on every path, so the event is set even for a load given
    // up; without that Shutdown would wait its full time.
    int Finish()
    {
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            givenUp = abandoned;
        }
        LOG_DEBUG(kRetailUIModeCategory, "Experience loader (%s) ended%s", experience.c_str(),
                  givenUp ? ", given up" : "");
        done->Set(1);
        return 0;
    }
};

CRetailUIMode::CRetailUIMode(std::string programFolder, ExperienceFactory experiences)
    : m_programFolder(std::move(programFolder))
    , m_experienceFactory(std::move(experiences))
{}

// The loader is cut off first, as it works with raw pointers to a driver and a package that
// UnloadExperiences frees. After an Unload both maps are already empty and little is left to do.
CRetailUIMode::~CRetailUIMode()
{
    AbandonLoader();
    UnloadExperiences();
}

// Each name serves three times: as the key a proposal has to carry, as the driver's name, and as
// the folder of its resources.
std::vector<CRetailUIMode::Experience> CRetailUIMode::MakeExperiences()
{
    std::vector<Experience> experiences;
    experiences.push_back({ "5.6", std::make_unique<CExperienceDriver_56>(), std::make_unique<CExp56Package>() });
    experiences.push_back(
        { "DriveThru", std::make_unique<CExperienceDriver_DriveThru>(), std::make_unique<CExpDriveThruPackage>() });
    return experiences;
}

void CRetailUIMode::ReloadConfig()
{
    m_mediaShowingInEmpty = ConfigBool("App", "EnableMediaShowingInEmpty");
    if (m_currentDriver) {
        m_currentDriver->Restart();
    }
}

void CRetailUIMode::Load()
{
    // A set event means that no loader runs, so a Shutdown before the first proposal does not
    // wait.
    m_loaderDone->Set(1);
    RegisterExperiences();
    m_state = NoExperience;
    m_currentDriver = nullptr;
}

void CRetailUIMode::RegisterExperiences()
{
    for (Experience& experience : m_experienceFactory()) {
        RegisterExperience(experience.name, std::move(experience.driver), std::move(experience.package));
    }
}

void CRetailUIMode::RegisterExperience(const std::string& name, std::unique_ptr<CBaseExperienceDriver> driver,
                                       std::unique_ptr<CLKPackage> package)
{
    const std::string folder = (CPath(m_programFolder) + "LKResources" + "Experiences" + name).ToString();
    driver->Register(this, GetWindow(), name);
    m_drivers[name] = std::move(driver);
    package->SetRootFolder(folder);
    m_packages[name] = std::move(package);
}

CBaseExperienceDriver* CRetailUIMode::FindDriver(const std::string& name) const
{
    const auto found = m_drivers.find(name);
    return found == m_drivers.end() ? nullptr : found->second.get();
}

void CRetailUIMode::Activate()
{
    ReportUIModeEntered(kRetailUIModeUIModeType);
    m_stallNumber = ConfigInt("Setup", "StallNumber");
    m_mediaShowingInEmpty = ConfigBool("App", "EnableMediaShowingInEmpty");
    StackExperiencePackages(true);
    // Only now, as the packages Deactivate took off the stack have to be back before the driver
    // shows anything.
    if (m_currentDriver) {
        m_currentDriver->ReshowCurrentScreen();
    }
}

void CRetailUIMode::Deactivate()
{
    if (m_currentDriver) {
        m_currentDriver->OnUIModeDeactivated();
    }
    StackExperiencePackages(false);
    ReportUIModeExited();
}

void CRetailUIMode::StackExperiencePackages(bool stacked)
{
    // Kept even without a job, as StartLoader passes it on to the next one.
    m_active = stacked;
    // Under the loader's lock, so that a package it registers meanwhile is stacked by it or by this, not both.
    std::unique_lock<std::mutex> hold;
    // With a job the lock is held to the end of the method, so the loop below cannot mix with the
    // loader's own pushes.
    if (m_job) {
        hold = std::unique_lock<std::mutex>(m_job->lock);
        m_job->stackPackages = stacked;
    }
    CLKPackageManager& packages = GetPackageManager();
    // The experience first, so that the marketing package is searched before it, as the loader stacks them.
    for (const char* name : { kExperiencePackage, kMarketingPackage }) {
        const std::vector<CTString> stack = packages.GetStack();
        const bool onStack = std::find(stack.begin(), stack.end(), CTString(name)) != stack.end();
        if (!stacked) {
            packages.RemoveFromStack(name);
        } else if (!onStack && packages.IsPackageLoaded(name)) {
            packages.PushPackage(name);
        }
    }
}

void CRetailUIMode::Unload()
{
    AbandonLoader();
    // Its timer calls back into the mode.
    StopLoadingAnimation();
    UnloadExperiences();
}

void CRetailUIMode::UnloadExperiences()
{
    // Points into m_drivers, so it is cleared before they go. All drivers are torn down before the
    // first is deleted.
    m_currentDriver = nullptr;
    for (auto& [name, driver] : m_drivers) {
        driver->Teardown();
    }
    m_drivers.clear();
    for (auto& [name, package] : m_packages) {
        // A package still loaded is registered: the package manager deletes it.
        if (package && package->IsLoaded()) {
            (void)package.release();
        }
    }
    m_packages.clear();
}

void CRetailUIMode::Shutdown()
{
    // A loader about to end gets m_loaderShutdownWaitMs to do so. StopExperience then also unloads
    // the packages it registered, even when no driver was started for them.
    if (!m_loaderDone->Wait(m_loaderShutdownWaitMs)) {
        AbandonLoader();
    }
    StopExperience();
    ReportExperienceEnded();
    StopLoadingAnimation();
}

// A loader still running is left to run on (a thread cannot be stopped safely): from here on it hands nothing
// to the package manager or the driver, and what it still uses is kept alive by its job.
void CRetailUIMode::AbandonLoader()
{
    // Wait(0) only asks whether the thread has ended; one that has needs no giving up.
    if (!m_job || m_loaderThread.Wait(0)) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_job->lock);
        m_job->abandoned = true;
        // The loader may be inside Load of this package, so the job takes it over and frees it
        // with its last holder. With the entry erased, StartLoader refuses this experience from
        // now on.
        if (!m_job->packageRegistered) {
            const auto found = m_packages.find(m_job->experience);
            if (found != m_packages.end() && found->second.get() == m_job->package) {
                m_job->orphanedPackage = std::move(found->second);
                m_packages.erase(found);
            }
        }
    }
    LOG_ERROR(kRetailUIModeCategory, "Experience loader (%s) did not finish; it is left running and its result dropped",
              m_job->experience.c_str());
    m_loaderThread.Terminate();
    m_job.reset();
    m_state = NoExperience;
}

// The two requests come before the states, one per tick, and each ends the tick, so a state waits
// a frame for them. The profile picture is looked at first and so gets its turn in any case.
void CRetailUIMode::Tick()
{
    FinishProfileImage();
    if (m_carhopAssistRequested) {
        m_carhopAssistRequested = false;
        SendActivateModule("CarhopAssistModule");
        return;
    }
    if (m_adminRequested) {
        m_adminRequested = false;
        SendActivateModule("AdminModule");
        std::unique_ptr<CAppBusPacket> show = MakePacket("SHOW", "/admin/diagnostics", "RQST");
        show->SetDestination("AdminModule");
        show->PushDestination(kRetailUIModeModuleManager);
        SendPacket(std::move(show));
        return;
    }
    switch (m_state) {
    case NoExperience:
        // With both kinds pending the legacy one goes first; the other keeps its flag and is taken
        // once the new experience can be switched.
        if (m_legacyPending) {
            TakeLegacyProposal(false);
        } else if (m_standardPending) {
            TakeStandardProposal(false);
        }
        break;
    case Loading:
        // Proposals that arrive meanwhile stay pending, and a newer one of the same kind replaces
        // the one before. Only an ended thread lets the main thread read the job without the lock.
        if (m_loaderThread.Wait(0)) {
            StartExperienceWhenLoaded();
        }
        break;
    case Running: {
        CBaseExperienceDriver* running = m_currentDriver ? FindDriver(m_currentDriver->GetName()) : nullptr;
        // A driver that cannot be switched right now keeps being updated below, and the proposal
        // waits.
        const bool canSwitch = (m_legacyPending || m_standardPending) && running && running->CanSwitchExperience();
        if (m_legacyPending && canSwitch) {
            TakeLegacyProposal(true);
        } else if (m_standardPending && canSwitch) {
            TakeStandardProposal(true);
        } else if (m_currentDriver) {
            m_currentDriver->Update();
        }
        break;
    }
    default:
        LOG_ERROR(kRetailUIModeCategory, "Unknown experience management state %d", static_cast<int>(m_state));
        break;
    }
}

void CRetailUIMode::TakeLegacyProposal(bool switching)
{
    m_legacyPending = false;
    std::unique_ptr<CDaypart> daypart = std::move(m_proposedDaypart);
    // A proposal without a daypart goes on with an empty name; StartLoader finds no driver for it
    // and leaves the mode without an experience.
    const std::string experience = daypart ? daypart->experience : std::string();
    LOG_INFO(kRetailUIModeCategory,
             switching ? "New experience proposed with legacy marketing (%s)"
                       : "New experience proposed with new legacy marketing (%s)",
             experience.c_str());
    m_activeDaypart = std::move(daypart);
    m_activeMediaFolder = m_proposedMediaFolder;
    // Daypart and record exclude each other: with both set, GetExperienceName logs an error and
    // returns an empty name. TakeStandardProposal resets the daypart for the same reason.
    m_activeRecord.reset();
    m_activeDataHandle = std::move(m_proposedDataHandle);
    NotifyMarketingUpdated();
    ShowLoadingScreen();
    if (switching) {
        StopExperience();
        ReportExperienceEnded();
    }
    StartLegacyLoader();
}

void CRetailUIMode::TakeStandardProposal(bool switching)
{
    m_standardPending = false;
    std::unique_ptr<StandardMarketingRecord> record = std::move(m_proposedRecord);
    LOG_INFO(kRetailUIModeCategory, "New experience proposed with standard marketing (%s)",
             record ? record->ExperienceName.c_str() : "");
    // Becomes a shared pointer here, as the loader reads the record on its own thread and must
    // keep it alive.
    m_activeRecord = std::move(record);
    m_activeDaypart.reset();
    NotifyMarketingUpdated();
    ShowLoadingScreen();
    if (switching) {
        StopExperience();
        ReportExperienceEnded();
    }
    StartStandardLoader();
}

bool CRetailUIMode::StartLoader(std::shared_ptr<LoadJob> job)
{
    // A name with no experience behind it starts nothing: the mode stays without an experience.
    const auto package = m_packages.find(job->experience);
    // The package can be missing for a known driver: AbandonLoader can take it away together with
    // a loader left running.
    if (!FindDriver(job->experience) || package == m_packages.end() || !package->second) {
        LOG_ERROR(kRetailUIModeCategory, "No experience registered as (%s); none is started", job->experience.c_str());
        HideLoadingScreen();
        m_state = NoExperience;
        return false;
    }
    job->package = package->second.get();
    job->done = m_loaderDone;
    job->stackPackages = m_active;
    // Has to come before the thread starts: a quick loader could set the event first, and a reset
    // after that would leave Shutdown waiting.
    m_loaderDone->Reset();
    m_job = job;
    m_state = Loading;
    return true;
}

void CRetailUIMode::StartLegacyLoader()
{
    auto job = std::make_shared<LoadJob>();
    job->experience = m_activeDaypart ? m_activeDaypart->experience : std::string();
    job->mediaFolder = m_activeMediaFolder;
    job->driver = FindDriver(job->experience);
    job->daypart = m_activeDaypart.get();
    job->dataHandle = m_activeDataHandle.get();
    // The lambda holds its own reference to the job, so the job lives on when the mode drops it.
    // If no thread starts, nothing else would set the event.
    if (StartLoader(job) && !m_loaderThread.Start([job] { return LoadLegacyMarketingThread(job); })) {
        m_loaderDone->Set(1);
    }
}

void CRetailUIMode::StartStandardLoader()
{
    auto job = std::make_shared<LoadJob>();
    job->record = m_activeRecord;
    job->experience = m_activeRecord ? m_activeRecord->ExperienceName : std::string();
    job->mediaFolder = m_activeRecord ? m_activeRecord->MediaPath : std::string();
    if (!StartLoader(job)) {
        return;
    }
    // Reset here rather than on the loader: the copy variables are the main thread's alone.
    ResetMarketingContent();
    if (!m_loaderThread.Start([job] { return LoadStandardMarketingThread(job); })) {
        m_loaderDone->Set(1);
    }
}

// Runs on the loader thread and works on the job alone, never on the mode's own members, since the
// mode may be gone by then.
int CRetailUIMode::LoadLegacyMarketingThread(const std::shared_ptr<LoadJob>& job)
{
    if (!job->LoadExperiencePackage()) {
        return job->Finish();
    }
    job->marketing = std::make_unique<CMarketingPackage>();
    job->marketing->SetRootFolder(job->mediaFolder);
    if (!job->LoadMarketingPackage()) {
        return job->Finish();
    }
    {
        std::lock_guard<std::mutex> hold(job->lock);
        if (!job->abandoned && job->driver) {
            // The lock keeps AbandonLoader out during the three calls, so the driver and the data
            // cannot be freed under them. Daypart and data come first, so that both are there when
            // the update is announced. Start follows later, on the main thread.
            job->driver->OnDaypart(job->daypart);
            job->driver->OnLoyaltyData(job->dataHandle);
            job->driver->OnMarketingUpdated();
        }
    }
    return job->Finish();
}

int CRetailUIMode::LoadStandardMarketingThread(const std::shared_ptr<LoadJob>& job)
{
    if (!job->LoadExperiencePackage()) {
        return job->Finish();
    }
    const StandardMarketingRecord& record = *job->record;
    // The tables are taken up by the main thread once the loader has ended.
    job->tables.media = record.Media;
    job->tables.copy = record.CopyItems;
    job->tables.plu = record.ItemDescriptions;
    job->tables.actions = record.Actions;

    job->marketing = std::make_unique<CMarketingPackage>();
    job->marketing->SetRootFolder(record.MediaPath);
    std::vector<std::string> videos;
    for (const auto& [id, media] : record.Media) {
        // Every type but 0 is listed as video, with its files in all languages, as the language
        // can change while the package is loaded.
        if (media.Type != 0) {
            for (const auto& [language, file] : media.Files) {
                videos.push_back(file);
            }
        }
    }
    job->marketing->SetVideoList(videos);
    for (const std::string& skin : record.Skins) {
        job->marketing->AddAtlas(skin);
    }
    for (const std::string& script : record.Scripts) {
        job->marketing->AddScript(script);
    }
    // The result is not needed: either way only Finish is left, and the driver gets the record on
    // the main thread through Configure.
    job->LoadMarketingPackage();
    return job->Finish();
}

void CRetailUIMode::StartExperienceWhenLoaded()
{
    // Has to come first, so that the content tables are in place when Configure and Start run.
    FinishLoad();
    const std::string name = GetExperienceName();
    HideLoadingScreen();
    CBaseExperienceDriver* driver = FindDriver(name);
    if (!driver) {
        LOG_ERROR(kRetailUIModeCategory, "No experience registered as (%s); none is started", name.c_str());
        m_state = NoExperience;
        return;
    }
    // Gets null for legacy marketing, whose data the loader has already handed to the driver.
    driver->Configure(m_activeRecord.get());
    // Set before Start, so that a call back into the mode from there finds the current driver.
    m_currentDriver = driver;
    m_currentDriver->Start();
    ReportActiveExperience(name, GetDaypartName());
    LOG_INFO(kRetailUIModeCategory, "Activated experience (%s)", name.c_str());
    m_state = Running;
}

// The loader has ended: what it made becomes the mode's.
void CRetailUIMode::FinishLoad()
{
    if (!m_job) {
        return;
    }
    // Leaves m_job empty, so that later changes to the stack need no lock.
    std::shared_ptr<LoadJob> job = std::move(m_job);
    m_marketingPackage = job->registeredMarketing;
    // A legacy load fills no tables, so the content of the mode is left alone.
    if (job->record) {
        m_content.media = std::move(job->tables.media);
        m_content.copy = std::move(job->tables.copy);
        m_content.plu = std::move(job->tables.plu);
        m_content.actions = std::move(job->tables.actions);
    }
}

std::string CRetailUIMode::GetExperienceFilePath(const std::string& relativePath) const
{
    return (CPath(m_programFolder) + "LKResources" + "Experiences" + GetExperienceName() + relativePath).ToString();
}

std::string CRetailUIMode::GetExperienceName() const
{
    if (m_activeDaypart && m_activeRecord) {
        LOG_ERROR(kRetailUIModeCategory, "Current marketing present in both legacy and standard version.");
        return {};
    }
    if (m_activeDaypart) {
        return m_activeDaypart->experience;
    }
    if (m_activeRecord) {
        return m_activeRecord->ExperienceName;
    }
    LOG_ERROR(kRetailUIModeCategory, "No marketing present (standard or legacy) to retrieve experience IDs.");
    return {};
}

std::string CRetailUIMode::GetDaypartName() const
{
    if (m_activeDaypart && m_activeRecord) {
        LOG_ERROR(kRetailUIModeCategory, "Current marketing present in both legacy and standard version.");
        return {};
    }
    if (m_activeDaypart) {
        return m_activeDaypart->name;
    }
    if (m_activeRecord) {
        return m_activeRecord->DaypartName;
    }
    LOG_ERROR(kRetailUIModeCategory, "No marketing present (standard or legacy) to retrieve daypart name.");
    return {};
}

void CRetailUIMode::StopExperience()
{
    // Otherwise the next driver could be given the picture of a customer it never saw.
    m_profilePicture.Cancel();
    if (m_currentDriver) {
        m_currentDriver->Stop();
        m_currentDriver = nullptr;
    }
    CLKPackageManager& packages = GetPackageManager();
    // The loader made this package for one load, so it is deleted here, but only when the manager
    // no longer lists it after unloading; otherwise it may still be in use.
    if (CLKPackage* marketing = packages.GetPackage(kMarketingPackage)) {
        packages.UnloadPackage(kMarketingPackage);
        if (!packages.GetPackage(kMarketingPackage)) {
            delete marketing;
            m_marketingPackage = nullptr;
            packages.RemoveFromStack(kMarketingPackage);
        }
    }
    // Not deleted like the one above: m_packages keeps the package for a later load.
    if (packages.GetPackage(kExperiencePackage)) {
        packages.UnloadPackage(kExperiencePackage);
        if (!packages.GetPackage(kExperiencePackage)) {
            packages.RemoveFromStack(kExperiencePackage);
        }
    }
}

void CRetailUIMode::NotifyMarketingUpdated()
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/marketing/updated");
    packet->SetDestination("RetailMktgDriver");
    packet->PushDestination("RetailModule");
    // This route spells the module manager's hop without the blank.
    packet->PushDestination("ModuleMgr");
    SendPacket(std::move(packet));
}

void CRetailUIMode::ShowLoadingScreen()
{
    CUIManager* manager = GetManager();
    CLKBaseItem* base = manager ? manager->FindItem(kRetailUIModeBaseId) : nullptr;
    CLKBaseItem* screen = GetPackageManager().CreateItem("LoadingExperienceScreen");
    if (!screen || !base) {
        LOG_ERROR(kRetailUIModeCategory, "Cannot show the loading screen");
        // The screen can exist without a base item to hold it, so it is freed here; deleting null
        // does nothing.
        delete screen;
    } else {
        screen->Initialize();
        if (auto* item = dynamic_cast<Core::CLKItem*>(screen)) {
            item->SetAnchors(LKAnchors::Fill);
        }
        screen->SetVisible(true);
        base->AddChild(kLoadingId, screen);
        base->LayoutTree();
    }
    // Runs even when no screen could be shown; the timer then finds no dots and changes no item.
    StartLoadingAnimation();
}

void CRetailUIMode::HideLoadingScreen()
{
    StopLoadingAnimation();
    CUIManager* manager = GetManager();
    if (CLKBaseItem* base = manager ? manager->FindItem(kRetailUIModeBaseId) : nullptr) {
        base->DeleteChildById(kLoadingId);
        base->LayoutTree();
    }
}

bool CRetailUIMode::IsLoadingScreenShown() const
{
    CUIManager* manager = GetManager();
    return manager && manager->FindItem((std::string(kRetailUIModeBaseId) + "." + kLoadingId).c_str());
}

void CRetailUIMode::StartLoadingAnimation()
{
    if (CUIManager* manager = GetManager()) {
        m_loadingTimerId = manager->StartTimer(kLoadingTimer, kLoadingDotsSeconds, [this] { OnLoadingDotsTimer(); });
    }
    m_dotsFrame = 0;
    if (CLKBaseItem* dots = GetManager() ? GetManager()->FindItem(kLoadingDotsPath) : nullptr) {
        dots->SetProperty("image-src", CTString(""));
    }
}

void CRetailUIMode::StopLoadingAnimation()
{
    // A value of -1 means that no timer runs, which makes a second stop do nothing.
    if (m_loadingTimerId != -1) {
        if (CUIManager* manager = GetManager()) {
            manager->KillTimer(kLoadingTimer, m_loadingTimerId);
        }
    }
    m_loadingTimerId = -1;
}

void CRetailUIMode::OnLoadingDotsTimer()
{
    // Counts 0, 1, 2, 3 and starts over: 0 clears the image, 2 shows the picture with _2_dots in
    // its name. The item is looked up each time, as the screen can be gone.
    m_dotsFrame = (m_dotsFrame + 1) % 4;
    CLKBaseItem* dots = GetManager() ? GetManager()->FindItem(kLoadingDotsPath) : nullptr;
    if (!dots) {
        return;
    }
    if (m_dotsFrame == 0) {
        dots->SetProperty("image-src", CTString(""));
    } else {
        dots->SetProperty("image-src",
                          CTString("Images/payment_mode_processing_" + std::to_string(m_dotsFrame) + "_dots.png"));
    }
}

void CRetailUIMode::SetWindowTitle(const std::string& campaign, const std::string& experience,
                                   const std::string& daypart)
{
    if (CUIManager* manager = GetManager()) {
        manager->SetWindowTitle("Stall - Campaign: " + campaign + ", Experience: " + experience +
                                ", Daypart: " + daypart);
    }
}

void CRetailUIMode::SendActivateModule(const std::string& module)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("ACTIVATE", "/module");
    packet->SetDestination(kRetailUIModeModuleManager);
    packet->SetSource(kRetailUIModeSource);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(module));
    SendPacket(std::move(packet));
}

void CRetailUIMode::SendToRetailModule(const std::string& verb, const std::string& resource, const std::string& type)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource, type);
    packet->SetDestination("RetailModule");
    packet->PushDestination(kRetailUIModeModuleManager);
    packet->SetSource(kRetailUIModeSource);
    SendPacket(std::move(packet));
}

void CRetailUIMode::RequestMobileCode() { SendToRetailModule("RQST", "/mobilecode", "RQST"); }

void CRetailUIMode::SendCustomerCheckout() { SendToRetailModule("CHECKOUT", "/customer", "RQST"); }

void CRetailUIMode::ResetTimer() { SendToRetailModule("RESET", "/timer", "EVENT"); }

void CRetailUIMode::UpdateStateStream(const std::string& streamName, int kind, int reason)
{
    if (kind == 0) {
        ReportModalOpened(streamName);
    } else if (kind == 1) {
        ReportModalClosed(streamName, reason);
    }
}

namespace {

using Driver = CBaseExperienceDriver;

// One row of the packet table: what the mode does with a packet, given the current driver (null while none
// runs). A payload handed to the driver is taken out of the packet; the rest is freed with it.
struct PacketRow {
    const char* verb;
    const char* resource;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*handle)(CRetailUIMode& mode, Driver* driver, CAppBusPacket& packet);
};

// The member function is a template argument, so that each event gets a function of its own that
// fits PacketRow. Without a driver the event is dropped, not kept for later.
template <void (Driver::*Route)()>
void RouteEvent(CRetailUIMode&, Driver* driver, CAppBusPacket&)
{
    if (driver) {
        (driver->*Route)();
    }
}

template <void (Driver::*Call)()>
void CallDriver(CRetailUIMode&, Driver* driver, CAppBusPacket&)
{
    if (driver) {
        (driver->*Call)();
    }
}

template <typename T, void (Driver::*Call)(std::unique_ptr<T>)>
void HandPayload(CRetailUIMode&, Driver* driver, CAppBusPacket& packet)
{
    if (driver) {
        (driver->*Call)(packet.TakePayload<T>(Slot::First));
    }
}

}  // namespace

void CRetailUIMode::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Built once, on the first call, and searched from the top; the first match ends the search.
    // The packet is freed on return, so a handler has to take or copy what it wants to keep.
    static const PacketRow kRows[] = {
        { "POST", "/event/car", &RouteEvent<&Driver::OnEventCar> },
        { "POST", "/event/redbtn", &RouteEvent<&Driver::OnEventRedButton> },
        { "POST", "/event/order", &RouteEvent<&Driver::OnEventOrder> },
        { "POST", "/event/total", &RouteEvent<&Driver::OnEventTotal> },
        { "POST", "/event/paid", &RouteEvent<&Driver::OnEventPaid> },
        { "POST", "/event/scan", [](CRetailUIMode& mode, Driver*, CAppBusPacket& p) { mode.OnScan(p); } },
        { "POST", "/event/cancel", &RouteEvent<&Driver::OnEventCancel> },
        { "POST", "/event/reset", &RouteEvent<&Driver::OnEventReset> },
        { "POST", "/event/disconnected", &RouteEvent<&Driver::OnEventDisconnected> },
        { "POST", "/event/down", &RouteEvent<&Driver::OnEventDown> },
        { "POST", "/event/connected", &RouteEvent<&Driver::OnEventConnected> },
        { "POST", "/event/tip", &HandPayload<PaymentEventRecord, &Driver::OnTipEvent> },
        { "CUSTOMER", "/hello", &HandPayload<CCustomerInfo, &Driver::OnCustomerCheckIn> },
        { "CUSTOMER", "/goodbye", &HandPayload<CCustomerInfo, &Driver::OnCustomerGoodbye> },
        { "CUSTOMER", "/none", &HandPayload<CCustomerInfo, &Driver::OnCustomerNone> },
        { "CUSTOMER", "/complete", &HandPayload<CCustomerInfo, &Driver::OnCustomerComplete> },
        { "CUSTOMER", "/profileImage",
          [](CRetailUIMode& mode, Driver* driver, CAppBusPacket& p) {
              // OnProfileImage uses m_currentDriver without a test of its own, so the test belongs
              // here; the mobile code row does the same.
              if (driver) {
                  mode.OnProfileImage(p);
              }
          } },
        { "POST", "/event/eattimeout", &RouteEvent<&Driver::OnEventEatTimeout> },
        { "POST", "/event/preordertimeout", &RouteEvent<&Driver::OnEventPreOrderTimeout> },
        { "POST", "/visit/phase",
          [](CRetailUIMode& mode, Driver*, CAppBusPacket& p) {
              if (const int32_t* phase = p.GetPayload<int32_t>(Slot::First)) {
                  mode.m_visitPhase = *phase;
              }
          } },
        { "POST", "/retail/receipt", &HandPayload<CReceipt, &Driver::OnReceipt> },
        { "POST", "/retail/receipt/totaled", &CallDriver<&Driver::OnReceiptTotaled> },
        { "SHOW", "/payment", &CallDriver<&Driver::OnPaymentShow> },
        { "HIDE", "/payment", &CallDriver<&Driver::OnPaymentHide> },
        { "PUT", "/payment/prompt", &HandPayload<CPaymentPrompt, &Driver::OnPaymentPrompt> },
        { "POST", "/payment/event", &HandPayload<PaymentEventRecord, &Driver::OnPaymentEvent> },
        { "POST", "/marketing/daypart",
          [](CRetailUIMode& mode, Driver*, CAppBusPacket& p) { mode.OnDaypartProposal(p); } },
        { "POST", "/marketing/data",
          [](CRetailUIMode& mode, Driver*, CAppBusPacket& p) { mode.OnStandardProposal(p); } },
        { "POST", "/suggestive/sell", &HandPayload<CExperiencePlaylistItemSet, &Driver::OnSuggestiveSell> },
        { "POST", "/mobilecode",
          [](CRetailUIMode& mode, Driver* driver, CAppBusPacket& p) {
              if (driver) {
                  mode.OnMobileCode(p);
              }
          } },
        { "POST", "/bff/connected",
          [](CRetailUIMode& mode, Driver* driver, CAppBusPacket&) {
              // Set before the call, as the driver gets no argument telling whether the link came
              // or went, and kept even when no driver runs.
              mode.m_bffConnected = true;
              if (driver) {
                  driver->OnBffConnection();
              }
          } },
        { "POST", "/bff/disconnected",
          [](CRetailUIMode& mode, Driver* driver, CAppBusPacket&) {
              mode.m_bffConnected = false;
              if (driver) {
                  driver->OnBffConnection();
              }
          } },
        { "ASSIGN", "/ticket/failure", &CallDriver<&Driver::OnTicketAssignFailure> },
    };
    // A picture still decoding belongs to the customer the stall had until now.
    if (packet->Matches("CUSTOMER", "/hello") || packet->Matches("CUSTOMER", "/goodbye") ||
        packet->Matches("CUSTOMER", "/none") || packet->Matches("CUSTOMER", "/complete")) {
        m_profilePicture.Cancel();
    }
    for (const PacketRow& row : kRows) {
        if (packet->Matches(row.verb, row.resource)) {
            row.handle(*this, m_currentDriver, *packet);
            return;
        }
    }
    LOG_WARNING(kRetailUIModeCategory, "Unhandled packet for %s %s", packet->GetVerb().c_str(),
                packet->GetResource().c_str());
}

void CRetailUIMode::OnScan(CAppBusPacket& packet)
{
    // The carhop's name reaches copy texts, which are markup.
    const std::string firstName = RichText::SwapBrackets(PayloadText(packet, Slot::First));
    if (!firstName.empty()) {
        SetCopyVariable("EmployeeFirstName", firstName);
    } else if (HasCopyVariable("EmployeeFirstName")) {
        // Removed rather than set to empty: BuildTokenText closes the gap of a missing variable,
        // while an empty one would leave the blanks around it. The check above spares the trace
        // line.
        RemoveCopyVariable("EmployeeFirstName");
    }
    // Set to empty rather than removed, so that a copy using it still counts as complete.
    SetCopyVariable("EmployeeLastName", "");
    if (m_currentDriver) {
        m_currentDriver->OnEventScan();
    }
}

void CRetailUIMode::OnProfileImage(CAppBusPacket& packet)
{
    // Freed on every path; the package keeps a decoded copy.
    const std::unique_ptr<CByteBuffer> bytes = packet.TakePayload<CByteBuffer>(Slot::First);
    CLKPackage* profile = EnsureCustomerProfilePackage(kRetailUIModeProfilePackage);
    if (!profile) {
        return;
    }
    // The old picture goes at once, not only when the new one is decoded.
    m_currentDriver->OnCustomerProfileImageCleared();
    // A picture from outside can be slow to decode: the screen goes on meanwhile, and the tick that finds it
    // decoded shows it.
    m_profilePicture.Start(kRetailUIModeProfileImage, bytes.get());
}

void CRetailUIMode::FinishProfileImage()
{
    CLKPackageManager& packages = GetPackageManager();
    // A driver has to show the picture and a loaded package has to hold it; if either is missing,
    // Finish gets null.
    CLKPackage* profile = m_currentDriver && packages.IsPackageLoaded(kRetailUIModeProfilePackage)
                              ? packages.GetPackage(kRetailUIModeProfilePackage)
                              : nullptr;
    if (m_profilePicture.Finish(profile) == CProfilePictureDecoder::Result::Stored) {
        m_currentDriver->OnCustomerProfileImage(kRetailUIModeProfileImage);
    }
}

void CRetailUIMode::OnMobileCode(const CAppBusPacket& packet)
{
    const int32_t* code = packet.GetPayload<int32_t>(Slot::First);
    const bool* fromApp = packet.GetPayload<bool>(Slot::Second);
    const int32_t value = code ? *code : 0;
    const bool app = fromApp && *fromApp;
    // For code 57 from the app the variables become "MOBILE #", "mobile" and "57"; a missing
    // payload counts as 0 or false. They are set before the driver is called, so that copy it asks
    // for then is up to date.
    SetCopyVariable("CheckinText", app ? "MOBILE #" : "STALL #");
    SetCopyVariable("MobileOrStall", app ? "mobile" : "stall");
    SetCopyVariable("CheckinMobileCode", std::to_string(value));
    m_currentDriver->OnMobileCode(value, app);
}

void CRetailUIMode::OnDaypartProposal(CAppBusPacket& packet)
{
    m_proposedDaypart = packet.TakePayload<CDaypart>(Slot::First);
    m_proposedMediaFolder = PayloadText(packet, Slot::Second);
    m_proposedDataHandle = packet.TakePayload<CMarketingDataHandle>(Slot::Fourth);
    // Tick does the rest. A second daypart that comes before that replaces the first.
    m_legacyPending = true;
    // The title names the proposal at once, though the experience may change much later. The third
    // slot, the campaign name, is used for nothing else.
    SetWindowTitle(PayloadText(packet, Slot::Third), m_proposedDaypart ? m_proposedDaypart->experience : "",
                   m_proposedDaypart ? m_proposedDaypart->name : "");
}

void CRetailUIMode::OnStandardProposal(CAppBusPacket& packet)
{
    m_proposedRecord = packet.TakePayload<StandardMarketingRecord>(Slot::First);
    // Set even without a record, as for a daypart; the title then keeps its old text.
    m_standardPending = true;
    if (m_proposedRecord) {
        SetWindowTitle(m_proposedRecord->CampaignName, m_proposedRecord->ExperienceName, m_proposedRecord->DaypartName);
    }
}
