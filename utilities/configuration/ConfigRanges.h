#pragma once

#include <optional>
#include <span>
#include <string>

// The values of a whole-number setting in which the stall keeps working, the next start included. An update that
// lies outside is refused; a value read from a file written otherwise is held to the nearest end.
struct ConfigIntRange {
    const char* group;
    const char* name;
    int min;
    int max;
    // -1 is taken as well: the number of a stall not set up, which a store re-provisioning a stall sends on purpose.
    bool unsetAllowed = false;
    // A second span; none when empty.
    int alsoMin = 0;
    int alsoMax = -1;

    bool Contains(int number) const;
    // The nearest value of the spans; the lower one when two are as near.
    int Nearest(int number) const;
    // "1 to 57 or 94 to 95".
    std::string SpanText() const;
    // "-1 or a whole number from 1 to 57 or from 94 to 95".
    std::string Text() const;
};

// Every row, one per setting.
std::span<const ConfigIntRange> ConfigIntRanges();
// Null for a setting that has no row.
const ConfigIntRange* FindConfigIntRange(const std::string& group, const std::string& name);

// A text setting the stall cannot work with when empty or blank.
bool IsNonEmptyConfigText(const std::string& group, const std::string& name);

// A text setting that names one of a few choices (the stall type, the network type), and those names.
struct ConfigChoice {
    const char* group;
    const char* name;
    std::span<const char* const> names;

    // The name the text gives in any letter case, without the spaces around it; none when it gives none.
    std::optional<std::string> Find(const std::string& text) const;
    // "\"Wired\" or \"Wireless\"".
    std::string Text() const;
};

// Null for a setting that names no choice.
const ConfigChoice* FindConfigChoice(const std::string& group, const std::string& name);

// The text of a setting as the stall reads it from a file or an update: an address it connects to, a program it
// starts, a folder or file it reads or a choice without the spaces around it, a choice in any letter case as the
// choice's own name. Any other setting's text, a password among them, is read as it is.
std::string ReadConfigText(const std::string& group, const std::string& name, const std::string& text);

// A setting that names an address the stall connects to (the store, the payment processor).
bool IsConfigAddress(const std::string& group, const std::string& name);
// Whether the links' lookup takes the text, asking no name server: a numeric address in any form the lookup reads,
// or a host name, which is looked up at connect.
bool IsLookedUpAddress(const std::string& text);

// The files a setting names by a folder and a pattern of names ("/opt/valko/Quindel/OFF*.EFT").
struct ConfigFilePattern {
    std::string folder;  // up to its last "/"; "./" when it has none
    std::string pattern;
};
bool IsConfigFilePattern(const std::string& group, const std::string& name);
// The path as a path ("\" read as "/", one "/" between folders), split at its last "/".
ConfigFilePattern SplitConfigFilePattern(const std::string& path);

// Whether a bad-sensor check of that many events within a time limit (the screen's, the red button's, the sonar's)
// checks anything: one event has no span, and would turn the sensor bad at every event. Below 2 the check is off.
bool ChecksEventRate(int eventLimit);
