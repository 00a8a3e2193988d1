/*
 * Decides from the text alone, without asking the file system, by counting folder depth over the
 * parts after the prefix.
 */
#include "lumenkraft/package/LKContentPath.h"

bool IsPathInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/') {
        return false;
    }
    int depth = 0;
    size_t start = folder.size() + 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // Climbing above the folder fails at once, even if later parts lead back:
            // "pkg/../pkg/x" is refused for "pkg".
            if (--depth < 0) {
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth > 0;
}
