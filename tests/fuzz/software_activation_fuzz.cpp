// The software manager's readers of outside data, from arbitrary bytes: activation files of packages and
// versions, the version choice, and the package ids that name folders. A plain folder name never leads out
// of the folder it is joined to; the time-keyed lists keep their order whatever the times; an activation time
// that reads names the instant its text names, and the status's UTC text of it reads back as that instant.
#include "stall/core/software/SoftwareSchedule.h"
#include "utilities/IsoTime.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "software_activation_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Zones without daylight saving on both sides of UTC: a local time names one instant, and the years at either
    // end spill over into UTC.
    const bool ahead = size % 2 == 0;
    setenv("TZ", ahead ? "<+0530>-5:30" : "<-0330>3:30", 1);
    tzset();
    const int64_t zoneOffset = (ahead ? 330 : -210) * 60 * 1000;

    // A time that does not read leaves the time as it was; one that reads names the instant its text names, and
    // the status's UTC text of it reads back as that instant.
    const auto checkTime = [zoneOffset](const std::string& candidate, CSystemTime& time) {
        const CSystemTime before = time;
        if (!ParseActivationTime(candidate, time)) {
            if (time != before) {
                Fail("a time that does not read changed the time");
            }
            return;
        }
        CIsoTime named;
        CIsoTime status;
        if (!ReadIsoTime(candidate, named) || !ReadIsoTime(std::string(FormatDateTimeT(LocalToUtc(time))), status)) {
            Fail("an activation time whose status text does not read back");
        }
        if (status.utcMilliseconds != named.utcMilliseconds - (named.zoneWritten ? 0 : zoneOffset)) {
            Fail("an activation time that names another instant");
        }
    };

    CSystemTime time;
    std::string written;
    if (ReadActivationTime(text, time, written) == ActivationRead::Ok) {
        CSystemTime again;
        checkTime(written, again);
        if (again != time) {
            Fail("an activation file read otherwise than its time");
        }
    }
    CSystemTime now(2024, 1, 1);
    checkTime(text, now);

    Json::Value choice;
    const bool parsed = ParseJsonObjectOrArray(text, choice);
    if (parsed ? !(choice.isObject() || choice.isArray()) : !(choice.isObject() && choice.empty())) {
        Fail("a parse result that disagrees with its value");
    }
    if (choice.isObject() && choice["BackupStall"].isString()) {
        (void)choice["BackupStall"].asString();
    }

    // Every line is an id: a plain one stays one folder below its parent.
    size_t start = 0;
    CVersionList versions;
    CPendingInstallList installs;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string id = text.substr(start, end - start);
        if (IsPlainFolderName(id) && (id.find('/') != std::string::npos || id.find('\\') != std::string::npos ||
                                      id == "." || id == ".." || id.empty() || id.find('\0') != std::string::npos)) {
            Fail("a plain folder name that leads elsewhere");
        }
        CSystemTime at;
        checkTime(id, at);
        versions.Add(id, at);
        installs.Insert(id, at);
        start = end + 1;
    }
    for (size_t i = 1; i < installs.Entries().size(); ++i) {
        if (installs.Entries()[i].second < installs.Entries()[i - 1].second) {
            Fail("pending installs out of order");
        }
    }
    const std::string chosen = versions.ChooseActive(now);
    for (const ScheduleEntry& entry : versions.Entries()) {
        if (entry.first == chosen && now < entry.second) {
            Fail("a chosen version that is not due");
        }
    }
    RestartCommand(static_cast<int>(size));
    return 0;
}
