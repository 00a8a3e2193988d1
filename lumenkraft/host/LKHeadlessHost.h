#pragma once

#include "lumenkraft/host/ILKHostCommands.h"

#include <deque>
#include <map>

class CLKBaseItem;

// A host without a window, for tests and tools: serves sent notifications at once and keeps posted ones
// until RunPosted; the clipboard, caret, menus and timers are state the caller reads and drives.
class CLKHeadlessHost : public ILKHostCommands {
public:
    struct Caret {
        bool shown = false;
        // Root coordinates of the sender.
        LKPoint position;
        int width = 0;
        int height = 0;
    };

    CLKHeadlessHost() = default;
    ~CLKHeadlessHost() override;
    CLKHeadlessHost(const CLKHeadlessHost&) = delete;
    CLKHeadlessHost& operator=(const CLKHeadlessHost&) = delete;

    // Takes the sink's post and send delegates until the host goes; the sink must outlive the host.
    void Connect(CLKNotificationSink& sink);
    void ServeNotification(CLKNotification* notification) override;
    // Serves the posted notifications in order, also those posted meanwhile; answers how many ran.
    int RunPosted();
    int PendingPosts() const { return static_cast<int>(m_posted.size()); }

    // Without a measurer, text measures 0.
    void SetTextMeasurer(ILKTextMeasurer* measurer) { m_measurer = measurer; }

    // The command number the next menu picks (as a user would), or -1 to dismiss it.
    void SetMenuChoice(int commandNumber) { m_menuChoice = commandNumber; }
    // The last menu shown; its actions stay callable while their receivers live.
    const LKMenuRecord& GetLastMenu() const { return m_lastMenu; }
    int GetMenuCount() const { return m_menus; }

    // Calls the callback of the timer started last under the name; false when none runs.
    bool FireTimer(const CTString& name);
    bool IsTimerRunning(const CTString& name) const { return m_timers.count(name) != 0; }
    float GetTimerInterval(const CTString& name) const;

    const Caret& GetCaret() const { return m_caret; }
    bool HasClipboardText() const { return m_clipboardHasText; }
    const CTString& GetClipboardText() const { return m_clipboard; }
    void SetClipboardText(const CTString& text);
    void ClearClipboard();

    int GetRedrawCount() const { return m_redraws; }
    // Every command served or released, in order.
    const std::vector<CTString>& GetCommands() const { return m_commands; }
    // For long runs, which would otherwise keep every command ever served.
    void ClearCommands() { m_commands.clear(); }

private:
    static void OnPost(void* receiver, CLKNotification* notification);
    static void OnSend(void* receiver, CLKNotification* notification);
    void Serve(CLKNotification* notification);
    void Release(CLKNotification* notification);
    void PlaceCaret(const CLKNotification& notification, bool show);
    void ShowMenu(const LKMenuRecord& menu);

    CLKNotificationSink* m_sink = nullptr;
    ILKTextMeasurer* m_measurer = nullptr;
    std::deque<CLKNotification*> m_posted;
    int m_menuChoice = -1;
    LKMenuRecord m_lastMenu;
    int m_menus = 0;
    std::map<CTString, LKTimerRecord> m_timers;
    Caret m_caret;
    bool m_clipboardHasText = false;
    CTString m_clipboard;
    int m_redraws = 0;
    std::vector<CTString> m_commands;
};
