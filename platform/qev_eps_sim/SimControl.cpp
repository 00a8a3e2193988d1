/*
 * Turns the "key = value" lines of the control file into a SimControl and parses them again when
 * the file changes. Parsing starts from the defaults, so a key removed from the file falls back to
 * its default. Current compares the file's size and modification time at each call and counts
 * every reread, which lets a caller tell one state of the file from the next.
 */
#include "platform/qev_eps_sim/SimControl.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int kMaxDelayMs = 600000;

std::string Trim(const std::string& text)
{
    // The carriage return is included so that lines ending in CR LF parse alike.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole text must be a number: "12x", an empty text or one too large for int leaves the target
// alone. A readable number out of range is clamped instead, so configure_status = 250 becomes 100.
void ReadNumber(const std::string& text, int low, int high, int* target)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
        *target = std::clamp(value, low, high);
    }
}

// The keys of "sim-control.txt" and what each sets.
using KeySetter = void (*)(const std::string& value, SimControl* control);
// Texts are stored unchecked. As sale_host_delay_ms is clamped from 0 up, writing -1 gives 0; only
// leaving the key out keeps its default of -1.
const std::map<std::string, KeySetter>& ControlKeys()
{
    static const std::map<std::string, KeySetter> keys = {
        { "result", [](const std::string& v, SimControl* c) { c->result = v; } },
        { "void", [](const std::string& v, SimControl* c) { c->voidResult = v; } },
        { "swipe", [](const std::string& v, SimControl* c) { c->swipe = v; } },
        { "card", [](const std::string& v, SimControl* c) { c->card = v; } },
        { "card_number", [](const std::string& v, SimControl* c) { c->cardNumber = v; } },
        { "card_name", [](const std::string& v, SimControl* c) { c->cardName = v; } },
        { "card_expiry", [](const std::string& v, SimControl* c) { c->cardExpiry = v; } },
        { "gift_balance", [](const std::string& v, SimControl* c) { ReadNumber(v, 0, 100000000, &c->giftBalance); } },
        { "configure_status", [](const std::string& v, SimControl* c) { ReadNumber(v, 0, 100, &c->configureStatus); } },
        { "update_check", [](const std::string& v, SimControl* c) { c->updateCheck = v != "0"; } },
        { "signon_delay_ms",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, kMaxDelayMs, &c->signOnDelayMs); } },
        { "ready_delay_ms",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, kMaxDelayMs, &c->readyDelayMs); } },
        { "swipe_delay_ms",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, kMaxDelayMs, &c->swipeDelayMs); } },
        { "host_delay_ms",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, kMaxDelayMs, &c->hostDelayMs); } },
        { "sale_host_delay_ms",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, kMaxDelayMs, &c->saleHostDelayMs); } },
        { "transaction_timeout_s",
          [](const std::string& v, SimControl* c) { ReadNumber(v, 0, 600, &c->transactionTimeoutSeconds); } },
        { "fail_entry", [](const std::string& v, SimControl* c) { c->failEntry = v; } },
        { "receipt_lines", [](const std::string& v, SimControl* c) { ReadNumber(v, 0, INT32_MAX, &c->receiptLines); } },
    };
    return keys;
}

}  // namespace

SimControl ParseSimControl(const std::string& text)
{
    SimControl control;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A '#' starts a comment anywhere in the line, so no value can contain one.
        line = Trim(line.substr(0, line.find('#')));
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // The split is at the first '=', so a value may hold more of them. When a key is repeated,
        // the last usable line wins.
        const auto key = ControlKeys().find(Trim(line.substr(0, equals)));
        if (key != ControlKeys().end()) {
            key->second(Trim(line.substr(equals + 1)), &control);
        }
    }
    return control;
}

const SimControl& CSimControlFile::Current()
{
    struct stat facts {};
    const bool exists = stat(m_path.c_str(), &facts) == 0;
    // A missing file has size -1, which tells it apart from an empty one.
    const off_t size = exists ? facts.st_size : -1;
    const time_t modified = exists ? facts.st_mtim.tv_sec : 0;
    // Nanoseconds reveal a rewrite of equal size within the same second.
    const long modifiedNs = exists ? facts.st_mtim.tv_nsec : 0;
    // Without m_seen, a file missing from the start would match the initial members and the first
    // call would not be counted as a generation.
    if (m_seen && size == m_size && modified == m_modified && modifiedNs == m_modifiedNs) {
        return m_control;
    }
    m_seen = true;
    ++m_generation;
    m_size = size;
    m_modified = modified;
    m_modifiedNs = modifiedNs;
    std::string text;
    if (exists) {
        std::ifstream file(m_path);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    m_control = ParseSimControl(text);
    return m_control;
}
