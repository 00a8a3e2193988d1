#pragma once

#include <cstdlib>
#include <cstring>

// The system layer's dry run (environment variable VALKO_DRY_RUN=1, set for every test and for the demo): the
// machine is left as it is. Inline, so that the thin layers that only ask need not link the command runner.
inline bool IsSystemDryRun()
{
    const char* value = std::getenv("VALKO_DRY_RUN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
