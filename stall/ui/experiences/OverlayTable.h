#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

// One overlay of a driver: whether it is asked for and shown, and whether the current state lets it stay or show.
struct OverlayFlags {
    bool showing = false;
    bool proposed = false;
    bool disabled = false;
    bool allowedToStay = false;
    bool allowedToShow = false;
};

// A driver's overlays by id, with the steps its transitions and closing pass take over all of them.
template <size_t Count>
class COverlayTable {
public:
    OverlayFlags& operator[](int id) { return m_flags[static_cast<size_t>(id)]; }
    const OverlayFlags& operator[](int id) const { return m_flags[static_cast<size_t>(id)]; }

    void Reset() { m_flags.fill(OverlayFlags()); }
    void ClearAllowedToStay()
    {
        for (OverlayFlags& flags : m_flags) {
            flags.allowedToStay = false;
        }
    }
    void ClearAllowedToShow()
    {
        for (OverlayFlags& flags : m_flags) {
            flags.allowedToShow = false;
        }
    }
    // Only these may stay and show.
    void SetAllowed(std::initializer_list<int> ids)
    {
        ClearAllowedToStay();
        ClearAllowedToShow();
        for (int id : ids) {
            (*this)[id].allowedToStay = true;
            (*this)[id].allowedToShow = true;
        }
    }
    // What is not shown is no longer asked for.
    void WithdrawUnshown()
    {
        for (OverlayFlags& flags : m_flags) {
            flags.proposed = flags.showing;
        }
    }

private:
    std::array<OverlayFlags, Count> m_flags {};
};
