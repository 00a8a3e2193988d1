#pragma once

#include "lumenkraft/host/ILKHostCommands.h"

#include <vector>

class ILKCompositor;
class ILKSurface;

// A pop-up menu the host draws itself: built from a menu record, laid out in one column in the program's
// font, placed in the window's client area (pixels, y downwards) and driven by the window's pointer and
// key events until a command is chosen or the menu is dismissed.
class CLKPopupMenu {
public:
    enum class State { Open, Chosen, Dismissed };
    enum class Pointer { Move, Press, Release, Leave };

    // The first command's id; commands are numbered without the separators.
    static constexpr int kFirstCommandId = 100;

    CLKPopupMenu(const LKMenuRecord& record, const LKFont& font);
    ~CLKPopupMenu();
    CLKPopupMenu(const CLKPopupMenu&) = delete;
    CLKPopupMenu& operator=(const CLKPopupMenu&) = delete;

    // Measures the entries; sets the size.
    void Layout(ILKTextMeasurer& measurer);
    // Width and height in pixels after Layout.
    const LKPoint& GetSize() const { return m_size; }
    // Top-left at anchor (client pixels, y down), moved left or up to stay inside the client area.
    void Place(const LKPoint& anchor, const LKPoint& clientSize);
    // Client rectangle as top-left x/y (y down) with width and height.
    LKRect GetBounds() const { return LKRect(m_origin, m_size); }

    // Draws the whole menu into a canvas of GetSize() (the canvas's y-up units).
    void Draw(ILKCanvas& canvas);
    // Draws the menu over the frame through a surface of the compositor, redrawing it only when its
    // look changed; designScale is the design-to-pixel scale the compositor was given this frame.
    void Render(ILKCompositor& compositor, const LKPoint& designScale);
    // Gives the surface back; the compositor that made it must still live.
    void ReleaseSurface();

    // Index into the record's entries under a client point, or -1 (outside, or on no entry).
    int HitTest(const LKPoint& clientPoint) const;
    // A press outside dismisses the menu; a release on an enabled command pressed inside chooses it.
    State OnPointer(Pointer pointer, const LKPoint& clientPoint);
    // Up, Down, Home and End move the highlight over the commands that can be chosen (wrapping around),
    // Return chooses, Escape dismisses.
    State OnKey(int virtualKey);
    // The window lost the focus: the menu closes without a choice.
    State OnFocusLost();

    State GetState() const { return m_state; }
    // 100 + the command's number when chosen, else 0.
    int GetChosenId() const { return m_chosenId; }
    // The highlighted entry's index, or -1.
    int GetHighlight() const { return m_highlight; }
    // Calls the chosen command's action with its number; nothing when no command was chosen.
    void RunChoice() const;

private:
    struct Row {
        int entry = 0;
        // Top and height within the menu, pixels down from its top edge.
        float top = 0;
        float height = 0;
        int commandNumber = -1;
    };

    bool IsChoosable(int entry) const;
    void SetHighlight(int entry);
    State Choose(int entry);
    int MoveHighlight(int step) const;
    const Row* RowAt(const LKPoint& clientPoint) const;

    LKMenuRecord m_record;
    LKFont m_font;
    std::vector<Row> m_rows;
    LKPoint m_size;
    LKPoint m_origin;
    State m_state = State::Open;
    int m_chosenId = 0;
    int m_highlight = -1;
    bool m_pressedInside = false;
    bool m_lookChanged = true;
    ILKCompositor* m_compositor = nullptr;
    ILKSurface* m_surface = nullptr;
};
