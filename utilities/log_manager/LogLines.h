#pragma once

#include "utilities/log_manager/Log_Manager.h"

#include <string>

// One log entry of several lines of the program's own text (a dump of its settings). Every other line logs its
// text arguments with their line breaks escaped; here the line feeds of `lines` stay, and every other control
// character is escaped all the same.
void LogOwnLines(LogLevel level, const char* category, const char* file, int line, const std::string& heading,
                 const std::string& lines);

#define LOG_OWN_LINES(level, category, heading, lines)                                                                 \
    LogOwnLines((level), (category), __FILE__, __LINE__, (heading), (lines))
