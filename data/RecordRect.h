#pragma once

// A rectangle as the records and report streams hold it: origin and size, in the screen's units. The UI's own
// rectangle is converted where the UI hands one over, so the records need nothing above them.
struct RecordRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const RecordRect& other) const = default;
};
