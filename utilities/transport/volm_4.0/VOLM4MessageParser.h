#pragma once

#include "utilities/transport/volm_4.0/VOLM4_Message.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// What one message from a peer may hold: a start line and headers of up to 64 KiB, and a body of up to
// 4 MiB. The largest body the store link carries, a 64 KiB file block Base64-encoded three envelopes deep,
// is about 155 KB.
constexpr size_t kMaxVolm4HeaderBytes = 64 * 1024;
constexpr size_t kMaxVolm4BodyBytes = 4 * 1024 * 1024;

// Writes messages exactly and reads them leniently out of a stream of received text: LF alone as a line
// break, runs of blanks after the verb, white space around a header's ":", header values continued on
// lines that begin with a blank, one empty line before the start line.
class CVOLM4MessageParser {
public:
    // The start line ("verb resource", with the blank even for an empty resource), the headers in byte order
    // of their names, an empty line and the whole body.
    std::string Serialize(const CVOLM4_Message& message) const;

    // The first message of the text, or null. After it:
    // - complete: the message ends at GetPosition();
    // - malformed: the text up to GetPosition() can never form a message (a header line without ":", a
    //   negative or oversized "Content-Length", a header section over the limit) and is to be dropped;
    //   the result may then be null;
    // - neither: the text is the start of a message whose rest has not arrived yet.
    // The empty text gives null, complete.
    std::unique_ptr<CVOLM4_Message> Parse(std::string_view text);

    bool IsComplete() const { return m_complete; }
    bool IsMalformed() const { return m_malformed; }
    size_t GetPosition() const { return m_position; }

private:
    void ParseBody(std::string_view text, CVOLM4_Message& message);
    void SetIncomplete() { m_complete = false; }
    void SetMalformed()
    {
        m_complete = false;
        m_malformed = true;
    }

    bool m_complete = false;
    bool m_malformed = false;
    size_t m_position = 0;
};
