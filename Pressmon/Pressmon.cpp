#include "Pressmon/Pressmon.h"

#include "platform/message_window/MessageWindow.h"
#include "utilities/Thread.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int kVendorId = 0x0ACD;
constexpr int kProductId = 0x3210;
constexpr auto kPassPause = std::chrono::milliseconds(50);
constexpr int kReadTimeoutMs = 1000;
// The read waits in slices so that Deinit need not sit out a whole second.
constexpr int kReadSliceMs = 50;
// Past this a thread cannot be stopped safely: it is left running, with the library kept loaded under it.
constexpr uint32_t kStopWaitMs = 3000;

constexpr const char* kPressedText = "00000001000000000131";
constexpr const char* kReleasedText = "00000001000000000130";

enum ButtonEvent : uintptr_t {
    kReleased = 0,
    kPressed = 1,
    kDetected = 2,
    kRemoved = 3,
};

// A reference of this library's own; null when it cannot be found.
void* OpenLibrary(int flags)
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&OpenLibrary), &info) != 0 && info.dli_fname) {
        return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | flags);
    }
    return nullptr;
}

// Keeps this library loaded for the rest of the process: a thread left running still runs its code.
void PinLibrary()
{
    // The handle is never closed, on purpose.
    static_cast<void>(OpenLibrary(RTLD_NODELETE));
}

// What the polling thread touches. The thread shares it, so one left running never outlives it.
class CPollingState {
public:
    void SetTarget(uintptr_t window, uint32_t message)
    {
        m_window = window;
        m_message = message;
    }

    bool IsRunning() const { return m_running; }
    void SetRunning() { m_running = true; }

    void ClearRunning()
    {
        {
            std::lock_guard<std::mutex> wakeLock(m_wakeMutex);
            m_running = false;
        }
        m_wake.notify_all();
    }

    int Run()
    {
        while (m_running) {
            if (Pause()) {
                break;
            }
            if (m_USBHID.FindDevice(kVendorId, kProductId)) {
                if (!m_devicePresent) {
                    Send(kDetected);
                    m_devicePresent = true;
                }
                ReportButton();
            } else if (m_devicePresent) {
                Send(kRemoved);
                m_devicePresent = false;
            }
        }
        m_USBHID.Close();
        return 0;
    }

private:
    // True when stopped during the pause.
    bool Pause()
    {
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        return m_wake.wait_for(lock, kPassPause, [this] { return !m_running; });
    }

    void ReportButton()
    {
        uint8_t report[CIdtUsbHid::kReportBufferSize] = {};
        int read = 0;
        for (int waited = 0; waited < kReadTimeoutMs && m_running && m_USBHID.IsOpen(); waited += kReadSliceMs) {
            read = m_USBHID.ReadInputReport(report, sizeof report, kReadSliceMs);
            if (read > 0) {
                break;
            }
        }
        if (read <= 0) {
            return;
        }
        const std::string text = ReportText(report, static_cast<size_t>(read));
        if (text == kPressedText) {
            Send(kPressed);
        } else if (text == kReleasedText) {
            Send(kReleased);
        }
    }

    void Send(uintptr_t event) { SendWindowMessage(m_window, m_message, event, 0); }

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<uintptr_t> m_window { 0 };
    std::atomic<uint32_t> m_message { 0 };
    std::atomic<bool> m_running { false };
    bool m_devicePresent = false;  // kept across a restart, as the button stays where it was
};

// The library's control, one per process. Start and Stop run on the caller's thread; the polling thread reads
// window, message and running from the shared state.
class CPollingThread {
public:
    ~CPollingThread() { Stop(); }  // the library unloads or the process ends with the thread still running

    void SetTarget(uintptr_t window, uint32_t message) { m_state->SetTarget(window, message); }

    void Start()
    {
        std::lock_guard<std::mutex> lock(m_control);
        if (m_state->IsRunning()) {
            return;
        }
        m_state->SetRunning();
        // A caller that closes the library without Deinit must not unload it under the running thread.
        m_reference = OpenLibrary(0);
        m_thread.SetName("Pressmon");
        if (!m_thread.Start([state = m_state] { return state->Run(); })) {
            m_state->ClearRunning();
            ReleaseReference();
        }
    }

    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_control);
        m_state->ClearRunning();
        if (!m_thread.Wait(kStopWaitMs)) {
            PinLibrary();
            m_thread.Terminate();
            return;
        }
        ReleaseReference();
    }

private:
    void ReleaseReference()
    {
        if (m_reference) {
            dlclose(m_reference);
            m_reference = nullptr;
        }
    }

    std::mutex m_control;  // one Start or Stop at a time
    void* m_reference = nullptr;  // held while the thread runs
    std::shared_ptr<CPollingState> m_state = std::make_shared<CPollingState>();
    CThread m_thread;
};

}  // namespace

// Defined before the polling control, so that the control, which stops the thread, goes first.
CIdtUsbHid m_USBHID;

namespace {
CPollingThread g_pollingThread;
}  // namespace

void SetWindowMessage(uintptr_t window, uint32_t message) { g_pollingThread.SetTarget(window, message); }

void Init() { g_pollingThread.Start(); }

void Deinit() { g_pollingThread.Stop(); }

CPressmon::CPressmon() = default;

CPressmon& CPressmon::operator=(const CPressmon& other)
{
    m_first = other.m_first;
    m_second = other.m_second;
    return *this;
}
