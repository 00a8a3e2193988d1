#pragma once

#include <string>

// Engine files are replaced whole: the copy is written beside the target under a temporary name, synced and
// renamed over it, so the target is at every moment the old file or the new one, never a part.

// 0 on success, else the errno value (ENOENT when from is missing); on failure the target is untouched.
int CopyFileReplacing(const std::string& from, const std::string& to);
// The same for a text: the target holds the old content or the new, whatever happens meanwhile. Unsynced, the
// text is only as safe as the page cache: whole across a killed process, not across a lost machine.
int WriteFileReplacing(const std::string& to, const std::string& content, bool synced = true);
