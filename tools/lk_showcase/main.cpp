// Opens a host window on a package folder and shows one item type, for people and for end-to-end tests.
//
// lk_showcase --package DIR --type TYPE [--size WxH] [--design WxH] [--position X,Y] [--font FILE]...
//             [--touch] [--hide-cursor] [--test-input] [--watch PATH:EVENT]...
//
// With --test-input (off by default) it prints "ready" once the first frame is presented, reads lines on
// standard input ("finger down X Y [ID]", "finger up X Y [ID]", "finger move X Y [ID]" in client pixels,
// "quit") and prints "event PATH EVENT" for every watched item event.

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Target length of one main loop pass, about 60 a second. A pass that takes longer is followed by
// no wait.
constexpr int kFrameMs = 16;

struct Options {
    std::string package;
    std::string type;
    int width = 960;
    int height = 540;
    // The design size takes effect only when both numbers are positive; main leaves the window's
    // own default otherwise.
    int designWidth = 0;
    int designHeight = 0;
    int x = 0;
    int y = 0;
    std::vector<std::string> fonts;
    std::vector<std::string> watches;
    bool touch = false;
    bool hideCursor = false;
    bool testInput = false;
};

// Splits at the first separator, so "960x540" with 'x' gives 960 and 540. std::stoi throws when a
// part has no leading number or is out of range, and that becomes false. Negative numbers pass,
// and first may already be overwritten when the second part fails.
bool ParseSize(const std::string& text, char separator, int& first, int& second)
{
    const size_t split = text.find(separator);
    if (split == std::string::npos) {
        return false;
    }
    try {
        first = std::stoi(text.substr(0, split));
        second = std::stoi(text.substr(split + 1));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// An option with a value takes the next argument by advancing i. Given last, without its value, it
// matches no branch and ends in the same false as an unknown argument. Repeating an option keeps
// the last value, except that --font and --watch collect all of theirs.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--package" && hasValue) {
            options.package = argv[++i];
        } else if (argument == "--type" && hasValue) {
            options.type = argv[++i];
        } else if (argument == "--size" && hasValue) {
            if (!ParseSize(argv[++i], 'x', options.width, options.height)) {
                return false;
            }
        } else if (argument == "--design" && hasValue) {
            if (!ParseSize(argv[++i], 'x', options.designWidth, options.designHeight)) {
                return false;
            }
        } else if (argument == "--position" && hasValue) {
            if (!ParseSize(argv[++i], ',', options.x, options.y)) {
                return false;
            }
        } else if (argument == "--font" && hasValue) {
            options.fonts.push_back(argv[++i]);
        } else if (argument == "--watch" && hasValue) {
            options.watches.push_back(argv[++i]);
        } else if (argument == "--touch") {
            options.touch = true;
        } else if (argument == "--hide-cursor") {
            options.hideCursor = true;
        } else if (argument == "--test-input") {
            options.testInput = true;
        } else {
            return false;
        }
    }
    // ParseSize lets zero and negative numbers through, so the window size is checked here.
    return !options.package.empty() && !options.type.empty() && options.width > 0 && options.height > 0;
}

// Lines of standard input, read on a thread of their own and taken by the main loop.
class InputLines {
public:
    void Start()
    {
        // std::getline blocks until a line arrives, which on the main thread would stop rendering.
        std::thread([this]() {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(line);
            }
            // The end of standard input counts as "quit", so the program also ends when whoever
            // drives it closes the pipe.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back("quit");
        }).detach();
    }
    std::deque<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<std::string> lines;
        // Swapping under the lock hands each line out once and keeps the reader from waiting while
        // the caller works through them.
        lines.swap(m_lines);
        return lines;
    }

private:
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

void Print(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    // Standard output to a pipe is normally buffered in blocks; without the flush a waiting test
    // would not see the line in time.
    std::fflush(stdout);
}

// Pushes the event a line asks for; false for "quit".
bool RunLine(CLKWnd& window, const std::string& line)
{
    std::istringstream words(line);
    std::string verb;
    std::string what;
    words >> verb;
    if (verb == "quit") {
        return false;
    }
    // Blank lines and unknown verbs are skipped and the loop goes on.
    if (verb != "finger") {
        return true;
    }
    int x = 0;
    int y = 0;
    int64_t id = 1;
    words >> what >> x >> y;
    // Tested before the optional ID is read, because a missing ID puts the stream in a failed
    // state too. When the line ends after Y, id keeps its 1.
    if (!words) {
        return true;
    }
    words >> id;
    // Any word other than "down" and "up" is taken as a move.
    const PlatformWindow::EventKind kind = what == "down" ? PlatformWindow::EventKind::FingerDown
                                           : what == "up" ? PlatformWindow::EventKind::FingerUp
                                                          : PlatformWindow::EventKind::FingerMove;
    window.GetPlatformWindow().PushTestFinger(kind, id, x, y);
    return true;
}

// Splits at the last colon, so a path may contain colons but an event name may not: "a:b:Click"
// watches "Click" on "a:b". An empty path, as in ":Click", means the root item. Text without a
// colon is skipped silently.
void Watch(CLKBaseItem& root, const std::string& watch)
{
    const size_t split = watch.rfind(':');
    if (split == std::string::npos) {
        return;
    }
    const std::string path = watch.substr(0, split);
    const std::string event = watch.substr(split + 1);
    LKEventDelegate handler;
    // Captures copies, since the handler runs after Watch has returned and its locals are gone.
    handler.method = [path, event](CLKBaseItem*, const LKEventArgument&) { Print("event " + path + " " + event); };
    CLKBaseItem* item = path.empty() ? &root : root.FindItem(path);
    if (item) {
        item->SetEventHandler(event, handler);
    } else {
        std::fprintf(stderr, "no item %s\n", path.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: lk_showcase --package DIR --type TYPE [--size WxH] [--design WxH] "
                             "[--position X,Y] [--font FILE]... [--touch] [--hide-cursor] [--test-input] "
                             "[--watch PATH:EVENT]...\n");
        return 2;
    }
    // Owns the loader, while SetInstance gets only a plain pointer; it must live until the
    // instance is cleared at the end of main.
    std::unique_ptr<FileFontCollectionLoader> fonts;
    if (!options.fonts.empty()) {
        fonts = std::make_unique<FileFontCollectionLoader>(options.fonts);
        FileFontCollectionLoader::SetInstance(fonts.get());
    }
    CLKPackageManager& manager = GetPackageManager();
    manager.LoadPackage("Core", new CLKCorePackage);
    manager.PushPackage("Core");
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(options.package);
    // The root folder is set before this call, so the package already has it when the manager
    // loads it.
    manager.LoadPackage("Showcase", package);
    manager.PushPackage("Showcase");

    PlatformWindow::CPlatformWindow::EnableTestInput(options.testInput);
    int status = 0;
    {
        // The enclosing block destroys the window before the font loader is cleared and the
        // packages are unloaded below. Keep that order.
        CLKWnd window;
        if (options.designWidth > 0 && options.designHeight > 0) {
            window.SetDesignSize(options.designWidth, options.designHeight);
        }
        window.SetTouchMode(options.touch);
        window.SetShowCursor(!options.hideCursor);
        // Left, top, right, bottom: position 100,50 with size 960x540 gives 100, 50, 1060, 590.
        const int rect[4] = { options.x, options.y, options.x + options.width, options.y + options.height };
        if (!window.Create(0, rect, true, "lk_showcase")) {
            std::fprintf(stderr, "cannot open the window: %s\n", SDL_GetError());
            status = 1;
        } else {
            window.CreateRootItem("showcase", options.type);
            // Looking the item up by name is how a failed creation is noticed.
            CLKBaseItem* root = window.GetItemGraph().FindChild("showcase");
            if (!root) {
                std::fprintf(stderr, "no item type %s\n", options.type.c_str());
                status = 1;
            } else {
                // Handlers are attached before the first frame, and so before a test sees "ready".
                for (const std::string& watch : options.watches) {
                    Watch(*root, watch);
                }
            }
            InputLines input;
            if (options.testInput) {
                input.Start();
            }
            bool ready = false;
            // After a failure status is 1, so the loop is skipped and control falls through to the
            // cleanup.
            while (status == 0 && window.PumpMessages()) {
                const auto frameStart = std::chrono::steady_clock::now();
                bool quit = false;
                for (const std::string& line : input.Take()) {
                    // RunLine stands first so that it runs for every line taken; with quit first,
                    // short-circuiting would drop lines that follow "quit" in the same batch.
                    quit = !RunLine(window, line) || quit;
                }
                if (quit) {
                    break;
                }
                window.Render();
                // Waits for the presented count, as a Render call alone does not prove that a
                // frame was shown.
                if (!ready && window.GetPresentedFrames() > 0) {
                    ready = true;
                    if (options.testInput) {
                        Print("ready");
                    }
                }
                // Software GL gives no vertical blank to wait for.
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - frameStart)
                        .count();
                // A pass that took 5 ms waits for up to 11 more.
                if (spent < kFrameMs) {
                    window.WaitForMessages(static_cast<int>(kFrameMs - spent));
                }
            }
        }
    }
    // Must come before main returns and destroys the loader, or the instance would point to freed
    // memory.
    FileFontCollectionLoader::SetInstance(nullptr);
    manager.UnloadAll();
    return status;
}
