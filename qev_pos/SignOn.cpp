/*
 * Signs the engine on and off for the exports. Each sign-on export copies the caller's text into
 * its own buffers and hands them to one shared routine, which sends the library's identity, calls
 * the engine and polls its configure status. When a poll runs an engine update, the same fields
 * are used to sign on once more. A sign-on returns 1 when it was refused and 0 once it was
 * attempted, even if it failed later; the outcome is not in the return value. A sign-off closes
 * the gate that a finished wait opens again.
 */
#include "qev_pos/SignOn.h"

#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "qev_pos/EngineUpdate.h"
#include "qev_pos/ExportSupport.h"
#include "qev_pos/QEV_Constants.h"
#include "qev_pos/QEV_POS_Procs.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

namespace {

constexpr size_t kPathMax = 255;

// With these values a wait sleeps at most 240 x 250 ms = 60 seconds, plus the time the polls
// themselves take.
std::atomic<int> g_maxPolls{ 240 };
std::atomic<int> g_pollIntervalMs{ 250 };

// The unsigned casts matter: with a signed char, bytes above 127 would be negative and be trimmed
// as blanks. For a space, a tab, "ab" and a newline, first stops at 2 and last at 4, which leaves
// "ab"; text of blanks alone gives an empty string.
std::string TrimBlanksAndControls(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        --last;
    }
    return text.substr(first, last - first);
}

// Looks the entry up on each call, so a repeat after an update reaches the engine loaded by then.
// An entry the engine lacks is skipped without a word. With initDll only the lane is read, so the
// other fields may be null.
void CallEngineSignOn(bool initDll, const char* cashier, const char* lane, const char* field9, const char* field51)
{
    if (initDll) {
        if (const auto init = BoundEntry<EngineEntry::InitDLL>()) {
            init(lane);
        }
    } else if (const auto signOn = BoundEntry<EngineEntry::CheckerSignOnEx>()) {
        signOn(cashier, lane, field9, field51);
    }
}

// The steps every sign-on export shares; the fields are the export's own copies.
int32_t RunSignOn(bool initDll, const char* cashier, const char* lane, const char* field9, const char* field51)
{
    // A signed-off engine is let through here, since signing on is what ends that state;
    // EngineBusy would refuse it.
    if (Module().updateRunning.load() || !EngineLoaded()) {
        return 1;
    }
    try {
        SendPOSIdentity();
        CallEngineSignOn(initDll, cashier, lane, field9, field51);
        // The update signed the engine off: whichever engine is loaded now is signed on again, so a failed
        // update does not leave the terminal dead until the program restarts.
        if (WaitForEngineConfigured() && EngineLoaded()) {
            CallEngineSignOn(initDll, cashier, lane, field9, field51);
        }
    } catch (const std::exception& failure) {
        LogToEngine(std::string(initDll ? "QEV_POS_Procs.QEV_POS_InitDLL exception: "
                                        : "QEV_POS_Procs.QEV_POS_CheckerSignOnEx exception: ") + failure.what());
    } catch (...) {
        LogToEngine(initDll ? "QEV_POS_Procs.QEV_POS_InitDLL exception: unknown failure"
                            : "QEV_POS_Procs.QEV_POS_CheckerSignOnEx exception: unknown failure");
    }
    return 0;
}

}  // namespace

void SendPOSIdentity()
{
    if (const auto setVersion = BoundEntry<EngineEntry::SET_POSVersionNo>()) {
        char version[16] = {};
        PosVersionText().copy(version, sizeof version - 1);
        setVersion(version);
    }
    if (const auto setPath = BoundEntry<EngineEntry::SET_POSDllPath>()) {
        // This function's own address identifies the library file that contains it.
        std::string path = TrimBlanksAndControls(LibraryPathOf(reinterpret_cast<const void*>(&SendPOSIdentity)));
        // Cut to 255 so that the size fits the length byte; the path goes out without a
        // terminator.
        path.resize(std::min(path.size(), kPathMax));
        uint8_t message[kPathMax + 1];
        message[0] = static_cast<uint8_t>(path.size());
        path.copy(reinterpret_cast<char*>(message + 1), path.size());
        setPath(message);
    }
}

bool WaitForEngineConfigured()
{
    QevModuleState& module = Module();
    // Cleared before the first poll, because a poll may itself run an update.
    module.updateDone.store(false);
    bool updateRan = false;
    const int maxPolls = g_maxPolls.load();
    const std::chrono::milliseconds interval(g_pollIntervalMs.load());
    for (int poll = 0; poll < maxPolls; ++poll) {
        // The sleep follows only a poll that says to wait, so an engine that is ready at once
        // costs no delay.
        if (!CheckForDLLUPD(&updateRan)) {
            break;
        }
        std::this_thread::sleep_for(interval);
    }
    module.signedOff.store(false);
    return updateRan;
}

bool CheckForDLLUPD(bool* updateRan)
{
    try {
        const auto configureReady = BoundEntry<EngineEntry::GET_ConfigureReady>();
        if (!configureReady) {
            return false;  // no engine to wait for
        }
        // Starts as Wait, so an engine that writes no status is polled again.
        int32_t status = 0;
        configureReady(&status);
        switch (static_cast<ConfigureReady>(status)) {
        case ConfigureReady::ContinueSignOn:
        case ConfigureReady::Done:
        case ConfigureReady::HostDown:
            return false;
        case ConfigureReady::DLLUpdateNeeded:
            // If the update throws, *updateRan stays false and the handlers below lead to another
            // poll.
            DoTheUpdateStuff();
            *updateRan = true;
            return false;
        // A status outside the known values also means wait; the poll limit ends it.
        case ConfigureReady::Wait:
        default:
            return true;
        }
    } catch (const std::exception& failure) {
        LogToEngine(std::string("CheckForDLLUPD pos.so exception.  ") + failure.what());
    } catch (...) {
        LogToEngine("CheckForDLLUPD pos.so exception.  unknown failure");
    }
    return true;
}

void SetSignOnPolling(int maxPolls, std::chrono::milliseconds interval)
{
    g_maxPolls.store(maxPolls);
    g_pollIntervalMs.store(static_cast<int>(interval.count()));
}

// The short form is the extended sign-on with eight zeros and an empty text for the last two
// fields.
int32_t Special_QEV_POS_CheckerSignOn(const char* a1, const char* a2)
{
    char cashier[10];
    char lane[5];
    CopyField(cashier, a1, sizeof cashier);
    CopyField(lane, a2, sizeof lane);
    char field9[9] = "00000000";
    char field51[51] = {};
    return RunSignOn(false, cashier, lane, field9, field51);
}

int32_t Special_QEV_POS_CheckerSignOnEx(const char* a1, const char* a2, const char* a3, const char* a4)
{
    char cashier[10];
    char lane[5];
    char field9[9];
    char field51[51];
    CopyField(cashier, a1, sizeof cashier);
    CopyField(lane, a2, sizeof lane);
    CopyField(field9, a3, sizeof field9);
    CopyField(field51, a4, sizeof field51);
    return RunSignOn(false, cashier, lane, field9, field51);
}

int32_t Special_QEV_POS_InitDLL(const char* a1)
{
    char lane[5];
    CopyField(lane, a1, sizeof lane);
    return RunSignOn(true, nullptr, lane, nullptr, nullptr);
}

int32_t Special_QEV_POS_CheckerSignOff()
{
    const auto signOff = BoundEntry<EngineEntry::CheckerSignOff>();
    // A second sign-off is refused with 1 until a sign-on has opened the gate again.
    if (!signOff || EngineBusy()) {
        return 1;
    }
    try {
        const int32_t result = signOff();
        // Set whatever result the engine returned, but not when the call throws: the gate then
        // stays open and the export returns 1.
        Module().signedOff.store(true);
        return result;
    } catch (const std::exception& failure) {
        LogToEngine(std::string("QEV_POS_Procs.QEV_POS_CheckerSignOff exception: ") + failure.what());
    } catch (...) {
        LogToEngine("QEV_POS_Procs.QEV_POS_CheckerSignOff exception: unknown failure");
    }
    return 1;
}
