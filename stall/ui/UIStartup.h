#pragma once

#include "utilities/Stopwatch.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CStallWnd;
class CUIManager;
class CUITestHook;
class FileFontCollectionLoader;

// The window's design size and the screen extent (A x B) the window is laid out on.
struct UIGeometry {
    int designWidth = 1920;
    int designHeight = 1080;
    // Whether SetLandscape is called, and with what.
    bool setLandscape = false;
    bool landscape = false;
    int extentWidth = 0;
    int extentHeight = 0;
};

// The extent is the screen standing in the configured orientation: a portrait stall gets the screen's short side as
// its width, a landscape one its long side, however the display reports its rotation.
UIGeometry ComputeUIGeometry(bool portrait, int rotation, int screenWidth, int screenHeight);
// The windowed stall's client rectangle {left, top, right, bottom}, centred on the extent.
void WindowedClientRect(bool portrait, int extentWidth, int extentHeight, int rect[4]);
// The font files of a folder: names ending in "ttf" or "otf" (case-sensitive), as folder + name.
std::vector<std::string> ListFontFiles(const std::string& folder);
// 0, 1, 2, 3 for 0, 90, 180, 270 degrees; 0 when unknown.
int ReadDisplayRotation();

// The frame loop's pace: at most one pass per display refresh. With vsync the present already waits; without it
// (software GL) the loop waits out the rest of the refresh period. A still screen is not composed again.
class CFramePacer {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    // A still screen is still composed this often, so that a change no item announced shows in the end.
    static constexpr double kStillRefreshSeconds = 0.5;

    // Seconds since some fixed start; tests replace it.
    using Clock = std::function<double()>;

    CFramePacer();
    explicit CFramePacer(Clock clock);

    // Whether this pass composes a frame: something changed or moves, or the still refresh is due.
    bool ShouldCompose(bool changed);
    // Milliseconds to wait before the next pass (0 when the pass ran over its period).
    uint32_t WaitBeforeNextPass();

private:
    Clock m_clock;
    double m_lastCompose = -1.0;
    double m_nextPass = -1.0;
};

// The stall's UI on the main thread: the UI manager, the program's fonts, the stall window and the frame loop's
// per-pass steps. Exists only when the stall does not run headless.
class CStallUI {
public:
    CStallUI();
    ~CStallUI();
    CStallUI(const CStallUI&) = delete;
    CStallUI& operator=(const CStallUI&) = delete;

    // UI manager, fonts, orientation, window, host; the queues are the modules-to-UI and UI-to-modules queues.
    void Create(CAppBusQueue* modulesToUI, CAppBusQueue* uiToModules);
    // Before the first pass.
    void StartLoop(bool showFrameRate);
    // Every queued window event and message; false once the quit message was taken (quitSignal: its signal).
    bool Pump(int* quitSignal);
    // Update, and while the window exists: FPS, video, animation, render (when needed), sensor recovery.
    void RunFrame(float dt);
    // How long the loop waits before its next pass.
    uint32_t WaitBeforeNextPass() { return m_pacer.WaitBeforeNextPass(); }
    // Shutdown: the window goes, running animations are removed.
    void DestroyWindow();
    // Final: UI manager, window, fonts.
    void Release();

    CStallWnd* GetWindow() const { return m_window.get(); }
    int GetPasses() const { return m_passes; }

private:
    // Orientation, design size and the window on the display's screen; false (and why) when it cannot be made.
    bool CreateWindowOnDisplay(std::string& failure);
    // A window that could not be made is tried again, less often as time goes by.
    void RetryWindow();
    bool IsWindow() const;
    bool HasMotion() const;
    static bool VideoRuns();

    std::unique_ptr<CStallWnd> m_window;
    bool m_portrait = false;
    bool m_kiosk = false;
    // The window could not be made at start-up and has not been made since.
    bool m_windowMissing = false;
    float m_windowRetrySeconds = 0.0f;
    CStopwatch m_sinceWindowTry;
    CStopwatch m_withoutWindow;
    // When (seconds without the window) the Error was last told.
    float m_lastNoWindowError = 0.0f;
    FileFontCollectionLoader* m_fontLoader = nullptr;
    CAppBusQueue* m_modulesToUI = nullptr;
    bool m_showFrameRate = false;
    CStopwatch m_frameRateWindow;
    // From the start of the pass's pump: what starts during the pass started no earlier.
    CStopwatch m_sinceInput;
    int m_frameCount = 0;
    int m_passes = 0;
    CFramePacer m_pacer;
    std::unique_ptr<CUITestHook> m_testHook;
};
