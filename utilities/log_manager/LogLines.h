#pragma once

#include "utilities/log_manager/Log_Manager.h"

#include <string>

// One log entry of several lines of the program's own text (a dump of its settings). Every other line logs its
// text arguments with their line breaks escaped; here the line feeds of `lines` stay, and every other control
// character is escaped all the same.
void LogOwnLines(LogLevel level, const char* category, const char* file, int line, const std::string& heading,
                 const std::string& lines);

// A formatted entry whose text arguments are the program's own several-line texts (a crash's call stack): their
// line feeds stay, every other control character is escaped.
void LogOwnLinesFormat(LogLevel level, const char* category, const char* file, int line, const char* format, ...)
    VALKO_PRINTF_FORMAT(5, 6);

#define LOG_OWN_LINES(level, category, heading, lines)                                                                 \
    LogOwnLines((level), (category), __FILE__, __LINE__, (heading), (lines))
