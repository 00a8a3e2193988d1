#pragma once

// One entry of a frame's render list. Phase 1 is a pass in list order, phase 0 a pass in reverse order;
// order is the entry's 1-based position in the list.
class LKRenderable {
public:
    virtual ~LKRenderable() = default;
    virtual void Render(int phase, unsigned order) = 0;
};
