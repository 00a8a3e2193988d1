#pragma once

// What a trace or event is about; stored as its number.
enum class ReportCategory : int {
    SYSTEM = 0,
    SERVICE = 1,
    VISIT = 2,
    EXPERIENCE = 3,
    INTERACTION = 4,
};
