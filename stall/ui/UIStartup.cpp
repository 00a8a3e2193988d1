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
constexpr const char* kStartupCategory = "Stall App";
// A display that does not answer yet (an X server still starting) is asked again soon, then less often.
constexpr float kFirstWindowRetrySeconds = 2.0f;
constexpr float kLongestWindowRetrySeconds = 30.0f;
// While the window is missing the Error is told again this often, so that every day's log names the reason.
constexpr float kNoWindowReminderSeconds = 300.0f;

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The display as the log names it.
std::string DisplayForLog()
{
    const std::string display = PlatformWindow::CPlatformWindow::DisplayName();
    return display.empty() ? std::string("none (DISPLAY is not set)") : "\"" + display + "\"";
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
    m_portrait = orientation == 1 || orientation == 3;
    m_kiosk = g_pConfiguration->GetBool("App", "KioskMode");

    m_window = std::make_unique<CStallWnd>();
    m_window->InitScreenSensorCheck();
    // A window that draws nowhere would pass for the stall's screen.
    PlatformWindow::CPlatformWindow::RequireDisplay();
    std::string failure;
    if (!CreateWindowOnDisplay(failure)) {
        // A kiosk without its screen must say so; it keeps serving and makes the window once the display answers,
        // with no restart for its supervisor to repeat while an X server is still starting.
        m_windowMissing = true;
        m_windowRetrySeconds = kFirstWindowRetrySeconds;
        m_withoutWindow.Start();
        m_sinceWindowTry.Start();
        LOG_ERROR(kStartupCategory,
                  "Failed to create the stall window on display %s: %s. The stall runs without its screen and "
                  "tries again until the window is made",
                  DisplayForLog().c_str(), failure.c_str());
    }
    g_pUIManager->SetHost(m_window.get());
    m_testHook = CUITestHook::CreateFromEnvironment();
    if (m_testHook) {
        m_testHook->SetModulesQueue(modulesToUI);
    }
}

bool CStallUI::CreateWindowOnDisplay(std::string& failure)
{
    if (!PlatformWindow::CPlatformWindow::InitVideo()) {
        // SDL's own words name only the last driver it tried.
        failure = "the display does not answer";
        return false;
    }
    int screenWidth = 0;
    int screenHeight = 0;
    PlatformWindow::CPlatformWindow::GetDesktopSize(screenWidth, screenHeight);
    const UIGeometry geometry = ComputeUIGeometry(m_portrait, ReadDisplayRotation(), screenWidth, screenHeight);
    m_window->SetDesignSize(geometry.designWidth, geometry.designHeight);
    if (geometry.setLandscape) {
        m_window->SetLandscape(geometry.landscape);
    }

    m_window->SetTouchMode(m_kiosk);
    int rect[4] = { 0, 0, geometry.extentWidth, geometry.extentHeight };
    if (!m_kiosk) {
        m_window->SetShowCursor(true);
        // The window manager adds the frame around the client area.
        WindowedClientRect(m_portrait, geometry.extentWidth, geometry.extentHeight, rect);
    }
    if (!m_window->Create(0, rect, m_kiosk, kTitle)) {
        failure = PlatformWindow::CPlatformWindow::LastError();
        return false;
    }
    if (m_kiosk) {
        m_window->SetShowCursor(false);
        PlatformWindow::CPlatformWindow::ShowCursor(false);
        m_window->SetFullscreen(true);
    }
    return true;
}

void CStallUI::RetryWindow()
{
    if (m_sinceWindowTry.GetElapsedSeconds() < m_windowRetrySeconds) {
        return;
    }
    m_sinceWindowTry.Restart();
    m_windowRetrySeconds = std::min(m_windowRetrySeconds * 2.0f, kLongestWindowRetrySeconds);
    const float missing = m_withoutWindow.GetElapsedSeconds();
    std::string failure;
    if (CreateWindowOnDisplay(failure)) {
        m_windowMissing = false;
        LOG_INFO(kStartupCategory, "Created the stall window on display %s after %.0f s without it",
                 DisplayForLog().c_str(), static_cast<double>(missing));
        return;
    }
    if (missing - m_lastNoWindowError >= kNoWindowReminderSeconds) {
        m_lastNoWindowError = missing;
        LOG_ERROR(kStartupCategory, "Still no stall window on display %s after %.0f s: %s", DisplayForLog().c_str(),
                  static_cast<double>(missing), failure.c_str());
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
    if (m_windowMissing) {
        RetryWindow();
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
