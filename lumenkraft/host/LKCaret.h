#pragma once

#include "lumenkraft/core/LKRect.h"

class ILKCompositor;
class ILKSurface;

// The text caret the host draws itself: a solid black block that blinks, in the window's client pixels
// (top-left, y downwards, as the system caret is placed).
class CLKCaret {
public:
    // Half a blink period, as the system's default blink time.
    static constexpr double kBlinkSeconds = 0.53;

    CLKCaret() = default;
    ~CLKCaret();
    CLKCaret(const CLKCaret&) = delete;
    CLKCaret& operator=(const CLKCaret&) = delete;

    // Creates a caret of that size in pixels and shows it; the blink starts visible.
    void Show(int width, int height);
    // Places the caret's top-left corner; the blink restarts visible.
    void Move(int x, int y);
    // Hides and destroys the caret.
    void Hide();
    bool IsShown() const { return m_shown; }
    // Whether the blink shows the caret at frameTime (seconds on any steady clock).
    bool IsLit(double frameTime);
    const LKPoint& GetPosition() const { return m_position; }
    const LKPoint& GetSize() const { return m_size; }

    // Draws the caret over the frame through a compositor surface when shown and lit; designScale is the
    // design-to-pixel scale the compositor was given this frame.
    void Draw(ILKCompositor& compositor, double frameTime, const LKPoint& designScale = LKPoint(1, 1));
    // Gives the surface back; the compositor that made it must still live.
    void ReleaseSurface();

private:
    bool m_shown = false;
    LKPoint m_position;
    LKPoint m_size;
    // The blink starts over at the next frame after Show or Move.
    bool m_restartBlink = true;
    double m_blinkStart = 0;
    ILKCompositor* m_compositor = nullptr;
    ILKSurface* m_surface = nullptr;
};

// Draws a surface of pixelSize with its top-left at a client pixel (y downwards) over the frame, whatever
// the design-to-pixel scale the compositor was given.
void DrawSurfaceAtClientPixels(ILKCompositor& compositor, ILKSurface* surface, const LKPoint& clientTopLeft,
                               const LKPoint& pixelSize, const LKPoint& designScale);
