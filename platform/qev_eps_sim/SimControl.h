#pragma once

#include <string>
#include <sys/types.h>
#include <ctime>

// What the simulated terminal does, read from "sim-control.txt" in the engine folder (see README.md).
// The file is read again whenever it changes; a missing file gives the defaults.
struct SimControl {
    std::string result = "auto";         // auto (by the amount's cents) | approve | partial | decline | error | over
    std::string voidResult = "approve";  // approve (a known sale) | decline (every void; test tool)
    std::string swipe = "good";   // good | bad | cancel | error | none
    std::string card = "credit";  // credit | gift
    std::string cardNumber = "4111111111111111";
    std::string cardName = "TEST/VALKO";
    std::string cardExpiry = "2812";  // YYMM
    int giftBalance = 5000;           // cents
    int configureStatus = 2;          // what the sign-on wait is answered once configured
    bool updateCheck = true;          // ask to be replaced while a "QEV_EPS.UPD" of another version waits
    int signOnDelayMs = 0;
    int readyDelayMs = 0;
    int swipeDelayMs = 0;
    int hostDelayMs = 0;
    int saleHostDelayMs = -1;  // the host's delay for sales alone; -1: hostDelayMs (test tool)
    int transactionTimeoutSeconds = 30;
    std::string failEntry;  // an entry name that raises a failure when called (test tool)
    int receiptLines =
        0;  // the receipt line counts answered once the host has answered; 0: the receipts' own (test tool)
};

// Unknown keys and bad numbers are ignored, keeping the default.
SimControl ParseSimControl(const std::string& text);

class CSimControlFile {
public:
    explicit CSimControlFile(std::string path) : m_path(std::move(path)) {}

    const SimControl& Current();
    // Counts the changes read so far: a card taken back stays away until the file is written again.
    unsigned Generation() const { return m_generation; }

private:
    std::string m_path;
    bool m_seen = false;
    time_t m_modified = 0;
    long m_modifiedNs = 0;
    off_t m_size = -1;
    unsigned m_generation = 0;
    SimControl m_control;
};
