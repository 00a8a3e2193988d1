// The StallCommon widgets on one gallery screen, in a window of their own, for the display tests:
//   stall_widget_gallery CONFIG_JSON SCREEN [WIDTH HEIGHT]
// CONFIG_JSON sets at least `App`.`RootFolder`; the log goes to "<root>/logs/gallery" and the interaction
// reports to the report database under the root. The window is 960x540 unless given, on a 1920x1080 design.
// The UI test hook listens when VALKO_UI_TEST_PORT says so. Standard output gets "ready" once the first frame
// is shown.
#include "gallery/GalleryScreen.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/ui/StallWnd.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/UIStartup.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/testing/UITestHook.h"
#include "support/BuildPaths.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecoderManager.h"
#include "utilities/video_playback/VideoDecoderThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr double kStillRefreshSeconds = 0.25;

void PrintLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The report manager stepped from the gallery's loop: booted at once, its traces stored as the stall's are.
class GalleryReports {
public:
    GalleryReports()
    {
        g_pReportManager = new CReportManager();
        g_pReportManager->Reset();
        g_pReportManager->SetDeviceInQueue(&m_fromDevice);
        g_pReportManager->SetDeviceOutQueue(&m_toDevice);
        std::unique_ptr<CAppBusPacket> boot = MakePacket("POST", "/boot", "CMD");
        (void)m_fromDevice.Push(boot);
    }
    ~GalleryReports()
    {
        std::unique_ptr<CAppBusPacket> shutdown = MakePacket("POST", "/shutdown", "CMD");
        (void)m_fromDevice.Push(shutdown);
        for (int i = 0; i < 4; ++i) {
            g_pReportManager->Step();
        }
        g_pReportManager->ReleaseInfoRecords();
        delete g_pReportManager;
        g_pReportManager = nullptr;
    }
    GalleryReports(const GalleryReports&) = delete;
    GalleryReports& operator=(const GalleryReports&) = delete;

    void Step()
    {
        g_pReportManager->Step();
        // The answers are for a stall device the gallery does not have.
        while (m_toDevice.Pop()) {
        }
    }

private:
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
};

// The video client with its decoder thread, as the stall wires them, for the screens that play videos.
class GalleryVideo {
public:
    GalleryVideo()
    {
        m_thread.SetQueues(&m_requests, &m_responses);
        m_manager.SetQueues(&m_requests, &m_responses);
        m_started = m_thread.Start();
        g_pVideoDecoderManager = &m_manager;
    }
    ~GalleryVideo()
    {
        g_pVideoDecoderManager = nullptr;
        if (m_started) {
            (void)m_thread.Stop();
        }
        m_manager.DeleteSessions();
        m_thread.Cleanup();
    }
    GalleryVideo(const GalleryVideo&) = delete;
    GalleryVideo& operator=(const GalleryVideo&) = delete;

    void Step() { m_manager.Update(); }

private:
    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderThread m_thread;
    CVideoDecoderManager m_manager;
    bool m_started = false;
};

// Shows the screen under the UI manager's root. The root does not own it (the UI manager's shutdown only
// detaches the root's children): the caller deletes it.
Core::CLKItem* ShowScreen(CUIManager& manager, const gallery::GalleryScreen& screen)
{
    CLKBaseItem* item = GetPackageManager().CreateItem(screen.name);
    auto* page = dynamic_cast<Core::CLKItem*>(item);
    if (!page || !manager.GetRootItem()) {
        delete item;
        return nullptr;
    }
    if (screen.setUp && !screen.setUp(*page)) {
        delete item;
        return nullptr;
    }
    page->SetController(new gallery::CGalleryLogController(screen));
    page->SetAnchors(LKAnchors::Fill);
    manager.GetRootItem()->AddChild("Gallery", page);
    manager.GetRootItem()->LayoutTree();
    if (screen.shown) {
        screen.shown(*page);
    }
    return page;
}

int RunGallery(const gallery::GalleryScreen& screen, int width, int height)
{
    GalleryReports reports;
    GalleryVideo video;
    CAppBusQueue modulesToUI;
    CAppBusQueue uiToModules;
    CStallWnd window;
    window.SetDesignSize(1920, 1080);
    const int rect[4] = { 0, 0, width, height };
    if (!window.Create(0, rect, false, "Stall")) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    // The experiences' rich text measures with the program's own fonts only, as the stall loads them; the widget
    // screens keep the fonts their references were drawn with.
    std::unique_ptr<FileFontCollectionLoader> fonts;
    if (screen.retailMode) {
        fonts = std::make_unique<FileFontCollectionLoader>(
            ListFontFiles(testing_support::BuildFolder() + "/stall/LKResources/Fonts"));
        FileFontCollectionLoader::SetInstance(fonts.get());
    }
    g_pUIManager = new CUIManager();
    g_pUIManager->LoadPackages(testing_support::BuildFolder() + "/stall/");
    auto* package = new CLKGenericPackage();
    package->SetRootFolder(testing_support::SourceFolder() + "/tests/stall/ui/gallery/Gallery");
    GetPackageManager().LoadPackage("Gallery", package);
    GetPackageManager().PushPackage("Gallery");
    g_pUIManager->SetInQueue(&modulesToUI);
    g_pUIManager->SetOutQueue(&uiToModules);
    // The gallery needs none of the stall's modes, but the retail one for the screens that show its content.
    g_pUIManager->SetModeFactory([&screen](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
        if (screen.retailMode && name == "Retail") {
            return std::make_unique<CRetailUIMode>(testing_support::BuildFolder() + "/stall/",
                                                   [] { return std::vector<CRetailUIMode::Experience>(); });
        }
        return std::make_unique<CBaseUIMode>();
    });
    g_pUIManager->SetHost(&window);
    g_pUIManager->HideBootScreen();
    int status = 0;
    std::unique_ptr<Core::CLKItem> page(ShowScreen(*g_pUIManager, screen));
    if (!page) {
        std::fprintf(stderr, "no screen %s\n", screen.name.c_str());
        status = 1;
    }
    std::unique_ptr<CUITestHook> hook = CUITestHook::CreateFromEnvironment();
    if (hook) {
        hook->SetModulesQueue(&modulesToUI);
    }
    bool ready = false;
    int passes = 0;
    double last = SteadySeconds();
    double lastRender = -1;
    while (status == 0 && window.PumpMessages()) {
        ++passes;
        const double now = SteadySeconds();
        g_pUIManager->Update(static_cast<float>(now - last));
        // As the stall's loop does: the animations run in the frame, and a running one redraws every pass.
        CLKAnimationManager::Get().Tick(static_cast<float>(now - last));
        last = now;
        bool changed = hook && hook->Serve(*g_pUIManager, window, passes);
        reports.Step();
        video.Step();
        changed = window.TakeRedrawRequest() || CLKAnimationManager::Get().GetCount() > 0 || changed;
        if (changed || now - lastRender >= kStillRefreshSeconds) {
            window.Render();
            lastRender = now;
        }
        if (!ready) {
            ready = true;
            PrintLine("ready");
        }
        window.WaitForMessages(10);
    }
    hook.reset();
    CLKAnimationManager::Get().RemoveAll();
    // The page goes while the packages that made its controllers are still loaded.
    if (page) {
        g_pUIManager->GetRootItem()->DetachAllChildren();
        page.reset();
    }
    g_pUIManager->Shutdown();
    delete g_pUIManager;
    g_pUIManager = nullptr;
    GetPackageManager().UnloadAll();
    if (fonts) {
        FileFontCollectionLoader::SetInstance(nullptr);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: stall_widget_gallery CONFIG_JSON SCREEN [WIDTH HEIGHT]\n");
        return 2;
    }
    const gallery::GalleryScreen* screen = gallery::FindGalleryScreen(argv[2]);
    if (!screen) {
        std::fprintf(stderr, "no gallery screen %s\n", argv[2]);
        return 2;
    }
    RegisterConfigDefaults();
    LoadCommandLineConfig(argv[1]);
    const std::string root = g_pConfiguration->GetString("App", "RootFolder");

    CLogManager log;
    log.SetLogFolder(root + "/logs/gallery");
    log.SetDailyFiles(1);
    log.SetGlobalLevel(1);
    log.Open();
    g_pLogManager = &log;
    log.Start();

    const int status = RunGallery(*screen, argc == 5 ? std::atoi(argv[3]) : 960, argc == 5 ? std::atoi(argv[4]) : 540);

    DeleteConfiguration();
    log.Shutdown();
    g_pLogManager = nullptr;
    return status;
}
