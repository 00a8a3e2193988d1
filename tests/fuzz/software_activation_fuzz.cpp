// The software manager's readers of outside data, from arbitrary bytes: activation files of packages and
// versions, the version choice, and the package ids that name folders. A plain folder name never leads out
// of the folder it is joined to; the time-keyed lists keep their order whatever the times.
#include "stall/core/software/SoftwareSchedule.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    CSystemTime time;
    ReadActivationTime(text, time);
    const CSystemTime now = ParseActivationTime(text);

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
        const CSystemTime at = ParseActivationTime(id);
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
