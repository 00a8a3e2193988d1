#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/ILKCanvas.h"
#include "utilities/TString.h"

#include <functional>
#include <vector>

class CLKNotification;
class CLKNotificationSink;

// What items ask of the host window: a notification with one of these command words, a notification class
// naming the record it carries, and the record. The sender owns the record; the host writes only the answer
// fields. A sent notification is served before the send returns, so a sender that reads answers sends.
namespace LKHostCommands {
inline constexpr const char* kGetFontMetrics = "GETFONTMETRICS";
inline constexpr const char* kGetTextExtent = "GETTEXTEXTENT";
inline constexpr const char* kGetCharABCWidths = "GETCHARABCWIDTHS";
inline constexpr const char* kGetDirectWriteMetrics = "GETDIRECTWRITEMETRICS";
inline constexpr const char* kSetClipboard = "SETCLIPBOARD";
inline constexpr const char* kGetClipboard = "GETCLIPBOARD";
inline constexpr const char* kGetClipboardType = "GETCLIPBOARDTYPE";
inline constexpr const char* kShowCaret = "SHOWCARET";
inline constexpr const char* kSetCaretPos = "SETCARETPOS";
inline constexpr const char* kHideCaret = "HIDECARET";
inline constexpr const char* kShowMenu = "SHOWMENU";
inline constexpr const char* kStartTimer = "STARTTIMER";
inline constexpr const char* kKillTimer = "KILLTIMER";
inline constexpr const char* kRedraw = "REDRAW";

inline constexpr const char* kFontMetricsClass = "LKFontMetrics";
inline constexpr const char* kTextExtentClass = "LKTextExtent";
inline constexpr const char* kDirectWriteMetricsClass = "LKDirectWriteMetrics";
inline constexpr const char* kClipboardClass = "LKClipboard";
inline constexpr const char* kCaretClass = "LKCaret";
inline constexpr const char* kMenuClass = "LKMenu";
}  // namespace LKHostCommands

// Answers in design units (96 dots per inch).
struct LKFontMetricsRecord {
    LKFont font;
    float lineHeight = 0;
    float descent = 0;
    float overhang = 0;
    float internalLeading = 0;
};

struct LKTextExtentRecord {
    LKFont font;
    // Only the answers are used; the font of this part is not read.
    LKFontMetricsRecord metrics;
    // 8-bit text of the content, not necessarily terminated.
    const char* text = nullptr;
    int length = 0;
    float width = 0;
    float height = 0;
};

struct LKABCWidthsRecord {
    LKFont font;
    // 8-bit text, each character measured by its byte value.
    const char* text = nullptr;
    int length = 0;
    float width = 0;
};

struct LKDirectWriteMetricsRecord {
    LKFont font;
    LKStringAlignments::Value verticalAlignment = LKStringAlignments::Near;
    LKStringAlignments::Value horizontalAlignment = LKStringAlignments::Near;
    LKStringTrimModes::Value trimMode = LKStringTrimModes::None;
    // 8-bit text, zero-terminated.
    const char* text = nullptr;
    float width = 0;
};

struct LKClipboardRecord {
    enum Type { kNone = 0, kText = 1 };
    int type = kNone;
    CTString text;
};

// Position in the sender's coordinates; size in design units.
struct LKCaretRecord {
    LKPoint position;
    int width = 0;
    int height = 0;
};

// A receiver with a member function; called with the chosen command's number (menus) or without (timers).
template <typename... Args>
struct LKHostDelegate {
    template <typename Receiver>
    static LKHostDelegate Bind(Receiver* receiver, void (Receiver::*method)(Args...))
    {
        LKHostDelegate delegate;
        delegate.receiver = receiver;
        delegate.method = [receiver, method](Args... args) { (receiver->*method)(args...); };
        return delegate;
    }

    bool IsEmpty() const { return !method; }
    void Call(Args... args) const
    {
        if (method) {
            method(args...);
        }
    }

    void* receiver = nullptr;
    std::function<void(Args...)> method;
};

using LKMenuAction = LKHostDelegate<int>;
using LKTimerCallback = LKHostDelegate<>;

struct LKMenuEntry {
    enum Kind { kSeparator = 0, kCommand = 1 };
    int kind = kCommand;
    CTString label;
    // Not shown by the host.
    CTString shortcut;
    bool enabled = true;
    bool checked = false;
    LKMenuAction action;
};

// Position in the sender's coordinates.
struct LKMenuRecord {
    LKPoint position;
    std::vector<LKMenuEntry> entries;
};

class CLKPropertyMemento;
// The record of "APPLYPROPERTIES": applied to the sender in order, by their names.
using LKMementoList = std::vector<CLKPropertyMemento*>;

struct LKTimerRecord {
    CTString name;
    // Milliseconds.
    float interval = 0;
    LKTimerCallback callback;
};

// The host side: serves one notification, then calls its release delegate and deletes an owned record.
// A command word it does not know runs nothing.
class ILKHostCommands {
public:
    virtual ~ILKHostCommands() = default;
    virtual void ServeNotification(CLKNotification* notification) = 0;
};

// How a host measures text: text is the content's 8-bit text, as items hold it.
class ILKTextMeasurer {
public:
    virtual ~ILKTextMeasurer() = default;
    virtual void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) = 0;
    // The width and height of one line of text in design units.
    virtual LKPoint MeasureText(const LKFont& font, const std::string& text) = 0;
    // These write nothing unless the measurer knows how, as a host without the means answers nothing.
    virtual void MeasureABCWidth(LKABCWidthsRecord&) {}
    virtual void MeasureDirectWriteWidth(LKDirectWriteMetricsRecord&) {}
};
