#include "stall/ui/UIStartup.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "platform/system/SystemReader.h"
#include "platform/window/PlatformWindow.h"
#include "stall/ui/StallWnd.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/testing/UITestHook.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kTitle = "Stall";
constexpr int kPortraitWidth = 1080;
constexpr int kPortraitHeight = 1920;
constexpr int kWindowedLong = 1366;
constexpr int kWindowedShort = 768;
constexpr float kFrameRateWindowSeconds = 0.4f;

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool EndsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

UIGeometry ComputeUIGeometry(bool portrait, int rotation, int screenWidth, int screenHeight)
{
    UIGeometry geometry;
    const bool turned = rotation == 1 || rotation == 3;
    geometry.designWidth = portrait ? kPortraitWidth : kPortraitHeight;
    geometry.designHeight = portrait ? kPortraitHeight : kPortraitWidth;
    // The window turns the design when the display is not turned to match the configured orientation.
    const bool disagree = portrait != turned;
    geometry.setLandscape = disagree;
    geometry.landscape = !portrait;
    // The extent is the screen standing the configured way: a screen that does not stand so yet is turned to it,
    // and one that already does keeps its sides, whatever rotation it reports (a natively portrait panel reports
    // none, and a rotation that cannot be read counts as none).
    const int longSide = std::max(screenWidth, screenHeight);
    const int shortSide = std::min(screenWidth, screenHeight);
    geometry.extentWidth = portrait ? shortSide : longSide;
    geometry.extentHeight = portrait ? longSide : shortSide;
    return geometry;
}

void WindowedClientRect(bool portrait, int extentWidth, int extentHeight, int rect[4])
{
    const int width = portrait ? kWindowedShort : kWindowedLong;
    const int height = portrait ? kWindowedLong : kWindowedShort;
    rect[0] = extentWidth / 2 - width / 2;
    rect[1] = extentHeight / 2 - height / 2;
    rect[2] = rect[0] + width;
    rect[3] = rect[1] + height;
}

std::vector<std::string> ListFontFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const std::string& name : ListFileNames(folder)) {
        if (name.size() >= 3 && (EndsWith(name, "ttf") || EndsWith(name, "otf"))) {
            files.push_back((CPath(folder) + name).ToString());
        }
    }
    return files;
}

int ReadDisplayRotation()
{
    static const char* const kRotations[] = { "normal", "left", "inverted", "right" };
    std::string output;
    std::string rotation;
    if (!GetSystemReader().ReadDisplayRotation(output, rotation)) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (rotation == kRotations[i]) {
            return i;
        }
    }
    return 0;
}

CFramePacer::CFramePacer()
    : m_clock(&SteadyNow)
{}

CFramePacer::CFramePacer(Clock clock)
    : m_clock(std::move(clock))
{}

bool CFramePacer::ShouldCompose(bool changed)
{
    const double now = m_clock();
    if (!changed && m_lastCompose >= 0.0 && now - m_lastCompose < kStillRefreshSeconds) {
        return false;
    }
    m_lastCompose = now;
    return true;
}

uint32_t CFramePacer::WaitBeforeNextPass()
{
    const double now = m_clock();
    m_nextPass = m_nextPass < 0.0 ? now + kFrameSeconds : m_nextPass + kFrameSeconds;
    // A pass that ran late starts the next period now rather than hurrying to catch up.
    if (m_nextPass <= now) {
        m_nextPass = now;
        return 0;
    }
    return static_cast<uint32_t>(std::ceil((m_nextPass - now) * 1000.0));
}

CStallUI::CStallUI() = default;

CStallUI::~CStallUI() { Release(); }

void CStallUI::Create(CAppBusQueue* modulesToUI, CAppBusQueue* uiToModules)
{
    m_modulesToUI = modulesToUI;
    g_pUIManager = new CUIManager();
    g_pUIManager->Init();
    g_pUIManager->SetInQueue(modulesToUI);
    g_pUIManager->SetOutQueue(uiToModules);

    const std::string fontFolder = (CPath(GetModuleDirectory()) + "LKResources" + "Fonts").ToString();
    m_fontLoader = new FileFontCollectionLoader(ListFontFiles(fontFolder));
    FileFontCollectionLoader::SetInstance(m_fontLoader);

    const int orientation = g_pConfiguration->GetInt("App", "StallOrientation");
    const bool portrait = orientation == 1 || orientation == 3;

    m_window = std::make_unique<CStallWnd>();
    m_window->InitScreenSensorCheck();

    int screenWidth = 0;
    int screenHeight = 0;
    SDL_DisplayMode mode;
    if (PlatformWindow::CPlatformWindow::InitVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        screenWidth = mode.w;
        screenHeight = mode.h;
    }
    const UIGeometry geometry = ComputeUIGeometry(portrait, ReadDisplayRotation(), screenWidth, screenHeight);
    m_window->SetDesignSize(geometry.designWidth, geometry.designHeight);
    if (geometry.setLandscape) {
        m_window->SetLandscape(geometry.landscape);
    }

    if (g_pConfiguration->GetBool("App", "KioskMode")) {
        m_window->SetTouchMode(true);
        const int rect[4] = { 0, 0, geometry.extentWidth, geometry.extentHeight };
        m_window->Create(0, rect, true, kTitle);
        m_window->SetShowCursor(false);
        PlatformWindow::CPlatformWindow::ShowCursor(false);
        m_window->SetFullscreen(true);
    } else {
        m_window->SetTouchMode(false);
        m_window->SetShowCursor(true);
        // The window manager adds the frame around the client area.
        int rect[4];
        WindowedClientRect(portrait, geometry.extentWidth, geometry.extentHeight, rect);
        m_window->Create(0, rect, false, kTitle);
    }
    g_pUIManager->SetHost(m_window.get());
    m_testHook = CUITestHook::CreateFromEnvironment();
    if (m_testHook) {
        m_testHook->SetModulesQueue(modulesToUI);
    }
}

void CStallUI::StartLoop(bool showFrameRate)
{
    m_showFrameRate = showFrameRate;
    g_pUIManager->CreateFrameRateOverlay(showFrameRate);
    m_frameRateWindow.Start();
    m_frameCount = 0;
}

bool CStallUI::Pump(int* quitSignal)
{
    m_sinceInput.Restart();
    return m_window->PumpMessages(quitSignal);
}

bool CStallUI::IsWindow() const { return m_window && m_window->HasWindow(); }

// An ended video keeps its session (its last frame stays on screen) but shows nothing new.
bool CStallUI::VideoRuns() { return g_pVideoDecoderManager && g_pVideoDecoderManager->HasRunningSession(); }

bool CStallUI::HasMotion() const
{
    return CLKAnimationManager::Get().GetCount() > 0 || VideoRuns() || m_window->IsCaretShown() ||
           m_window->GetOpenMenu() != nullptr;
}

void CStallUI::RunFrame(float dt)
{
    ++m_passes;
    // Packets for the UI change what it shows.
    bool changed = m_modulesToUI && m_modulesToUI->HasItems();
    g_pUIManager->Update(dt);
    if (m_testHook) {
        changed = m_testHook->Serve(*g_pUIManager, *m_window, m_passes) || changed;
    }
    if (!IsWindow()) {
        return;
    }
    if (m_showFrameRate) {
        ++m_frameCount;
        const float elapsed = m_frameRateWindow.GetElapsedSeconds();
        if (elapsed >= kFrameRateWindowSeconds) {
            char text[32];
            std::snprintf(text, sizeof(text), "FPS %.1f", static_cast<double>(m_frameCount / elapsed));
            g_pUIManager->SetFrameRateText(text);
            m_frameRateWindow.Restart();
            m_frameCount = 0;
        }
    }
    // A video that ends in this pass has its last frame still to show.
    const bool videoRan = VideoRuns();
    if (g_pVideoDecoderManager) {
        g_pVideoDecoderManager->Update();
    }
    const bool moving = videoRan || HasMotion();
    // What a tap starts after a late pass runs from its start, not from the length of the pass.
    if (!m_testHook || !m_testHook->AreAnimationsHeld()) {
        CLKAnimationManager::Get().Tick(dt, m_sinceInput.GetElapsedSeconds());
    }
    changed = m_window->TakeRedrawRequest() || changed;
    if (m_pacer.ShouldCompose(changed || moving)) {
        m_window->Render();
    }
    m_window->CheckScreenSensorRecovery();
}

void CStallUI::DestroyWindow()
{
    if (IsWindow()) {
        m_window->Destroy();
    }
    CLKAnimationManager::Get().RemoveAll();
}

void CStallUI::Release()
{
    m_testHook.reset();
    if (g_pUIManager) {
        g_pUIManager->Shutdown();
    }
    m_window.reset();
    delete g_pUIManager;
    g_pUIManager = nullptr;
    if (m_fontLoader) {
        if (FileFontCollectionLoader::GetInstance() == m_fontLoader) {
            FileFontCollectionLoader::SetInstance(nullptr);
        }
        delete m_fontLoader;
        m_fontLoader = nullptr;
    }
}
