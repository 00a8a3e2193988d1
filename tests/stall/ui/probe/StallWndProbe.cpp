// Opens the stall window and runs its loop as the stall's main loop does, for the end-to-end tests:
//   stall_wnd_probe LOG_FOLDER [WIDTH HEIGHT]
// The design size is 1920x1080 on a window of 960x540 unless given. The log goes to LOG_FOLDER. Standard output gets "ready" once the first frame is shown, one line per
// report call ("Down X Y", "Up X Y", "Secondary D U", "BadSensor N S", "SensorOk"), and at the end
// "quit, window open: yes" (or "no").
#include "stall/StallConfig.h"
#include "stall/ui/StallWnd.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void PrintLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Position(float x, float y)
{
    return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
}

class PrintedReports : public CStallWndReports {
public:
    void ReportPrimaryTouchDown(float x, float y) override { PrintLine("Down " + Position(x, y)); }
    void ReportPrimaryTouchUp(float x, float y) override { PrintLine("Up " + Position(x, y)); }
    void ReportSecondaryTouch(int downs, int ups) override
    {
        PrintLine("Secondary " + std::to_string(downs) + " " + std::to_string(ups));
    }
    void ReportScreenBadSensor(int eventLimit, int timeLimitSeconds) override
    {
        PrintLine("BadSensor " + std::to_string(eventLimit) + " " + std::to_string(timeLimitSeconds));
    }
    void ReportScreenSensorOk() override { PrintLine("SensorOk"); }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: stall_wnd_probe LOG_FOLDER [WIDTH HEIGHT]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 960;
    const int height = argc == 4 ? std::atoi(argv[3]) : 540;

    CLogManager log;
    log.SetLogFolder(std::string(argv[1]));
    log.SetDailyFiles(1);
    log.SetGlobalLevel(1);
    log.Open();
    g_pLogManager = &log;
    log.Start();
    RegisterConfigDefaults();

    int status = 0;
    {
        PrintedReports reports;
        CStallWnd window;
        window.SetReports(reports);
        window.InitScreenSensorCheck();
        window.SetDesignSize(1920, 1080);
        const int rect[4] = { 0, 0, width, height };
        if (!window.Create(0, rect, false, "Stall")) {
            std::fprintf(stderr, "no window\n");
            status = 1;
        } else {
            bool ready = false;
            while (window.PumpMessages()) {
                window.CheckScreenSensorRecovery();
                window.Render();
                if (!ready) {
                    ready = true;
                    PrintLine("ready");
                }
                window.WaitForMessages(10);
            }
            PrintLine(std::string("quit, window open: ") + (window.HasWindow() ? "yes" : "no"));
        }
    }
    DeleteConfiguration();
    log.Shutdown();
    g_pLogManager = nullptr;
    return status;
}
