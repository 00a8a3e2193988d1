/*
 * Lays out, draws and runs a popup menu inside the client area, from a menu record to the call of
 * the chosen action. Layout turns the record's entries into rows and sets the size, which Place,
 * Render and the hit tests then rely on. Pointer, key and focus events move the highlight or take
 * the state from Open to Chosen or Dismissed, after which further events change nothing. RunChoice
 * is a separate step that calls the action once the state is Chosen. Changes to the look set
 * m_lookChanged, and the next Render redraws the cached surface.
 */
#include "lumenkraft/host/LKPopupMenu.h"
#include "lumenkraft/core/LKVirtualKeys.h"

#include "lumenkraft/host/LKCaret.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"

#include <algorithm>
#include <cmath>

namespace {

// A plain system menu's look, in pixels.
constexpr float kBorder = 1;
constexpr float kInset = 2;
// Reserved in every row, checked or not, so that all labels start at the same x.
constexpr float kCheckColumn = 22;
constexpr float kTextRightPadding = 20;
constexpr float kRowPadding = 6;
constexpr float kSeparatorHeight = 7;
constexpr float kMinimumWidth = 80;

constexpr uint32_t kBackground = 0xFFF0F0F0;
constexpr uint32_t kFrame = 0xFF979797;
constexpr uint32_t kSeparator = 0xFFD7D7D7;
constexpr uint32_t kHighlight = 0xFF3399FF;
constexpr uint32_t kText = 0xFF000000;
constexpr uint32_t kHighlightText = 0xFFFFFFFF;
constexpr uint32_t kGreyText = 0xFF6D6D6D;

using namespace LKVirtualKey;

}  // namespace

CLKPopupMenu::CLKPopupMenu(const LKMenuRecord& record, const LKFont& font)
    : m_record(record)
    , m_font(font)
{}

CLKPopupMenu::~CLKPopupMenu() { ReleaseSurface(); }

// Row heights and label widths are rounded up to keep the menu's size in whole pixels. With a line
// height of 14.2 a command row is 15 + 6 = 21 high, so command, separator, command start at 3, 24
// and 31 and the menu is 55 high.
void CLKPopupMenu::Layout(ILKTextMeasurer& measurer)
{
    LKFontMetricsRecord metrics;
    metrics.font = m_font;
    measurer.MeasureFont(m_font, metrics);
    const float rowHeight = std::ceil(metrics.lineHeight) + kRowPadding;
    float labelWidth = 0;
    float top = kBorder + kInset;
    int commandNumber = 0;
    m_rows.clear();
    for (int i = 0; i < static_cast<int>(m_record.entries.size()); ++i) {
        const LKMenuEntry& entry = m_record.entries[i];
        Row row;
        row.entry = i;
        row.top = top;
        if (entry.kind == LKMenuEntry::kSeparator) {
            row.height = kSeparatorHeight;
        } else if (entry.kind == LKMenuEntry::kCommand) {
            row.height = rowHeight;
            // Disabled commands take a number too, separators and skipped kinds do not. RunChoice
            // counts the same way, and the two must stay in step or a choice would call another
            // entry's action.
            row.commandNumber = commandNumber++;
            labelWidth = std::max(labelWidth, std::ceil(measurer.MeasureText(m_font, entry.label).x));
        } else {
            // Other kinds are not part of the menu.
            continue;
        }
        top += row.height;
        m_rows.push_back(row);
    }
    // The fixed parts add up to 48, so a label of 60 gives a width of 108, and labels up to 32
    // wide get the minimum of 80.
    const float width = std::max(kMinimumWidth, 2 * (kBorder + kInset) + kCheckColumn + labelWidth + kTextRightPadding);
    m_size = LKPoint(width, top + kInset + kBorder);
    m_lookChanged = true;
}

void CLKPopupMenu::Place(const LKPoint& anchor, const LKPoint& clientSize)
{
    // As the system places a menu that would leave the screen: on the other side of the point, else at the
    // far edge.
    auto place = [](float at, float size, float room) {
        // In a room of 300, a menu of 100 at 250 would end at 350, so it goes to 150. In a room of
        // 120, one at 60 fits on neither side and goes to 20; a menu larger than the room starts
        // at 0.
        if (at + size <= room) {
            return at;
        }
        if (at - size >= 0) {
            return at - size;
        }
        return std::max(0.0f, room - size);
    };
    m_origin = LKPoint(place(anchor.x, m_size.x, clientSize.x), place(anchor.y, m_size.y, clientSize.y));
}

void CLKPopupMenu::Draw(ILKCanvas& canvas)
{
    const float width = m_size.x;
    const float height = m_size.y;
    // Rows are kept top-down; the canvas counts y upwards.
    auto rowRect = [height](float left, float top, float w, float h) { return LKRect(left, height - top - h, w, h); };
    canvas.SetFillColor(LKColor(kFrame));
    canvas.FillRectangle(LKRect(0, 0, width, height));
    canvas.SetFillColor(LKColor(kBackground));
    canvas.FillRectangle(LKRect(kBorder, kBorder, width - 2 * kBorder, height - 2 * kBorder));
    LKTextLayout layout;
    layout.verticalAlignment = LKStringAlignments::Center;
    layout.horizontalAlignment = LKStringAlignments::Near;
    layout.trimMode = LKStringTrimModes::None;
    canvas.SetFont(m_font);
    canvas.SetTextLayout(layout);
    const float left = kBorder + kInset;
    const float inner = width - 2 * left;
    for (const Row& row : m_rows) {
        const LKMenuEntry& entry = m_record.entries[row.entry];
        if (row.commandNumber < 0) {
            // The half pixel centres the stroke on one pixel row: at height 55 and top 24 the line
            // lies at 27.5 and fills 27 to 28.
            const float y = height - row.top - std::floor(row.height / 2) - 0.5f;
            canvas.SetStrokeColor(LKColor(kSeparator));
            canvas.SetStrokeWidth(1);
            canvas.DrawLine(LKPoint(left + kCheckColumn, y), LKPoint(left + inner, y));
            continue;
        }
        // The highlight is an index into the record's entries, not into m_rows; the two differ
        // once an entry of another kind was skipped.
        const bool lit = row.entry == m_highlight;
        if (lit) {
            canvas.SetFillColor(LKColor(kHighlight));
            canvas.FillRectangle(rowRect(left, row.top, inner, row.height));
        }
        const LKColor ink(!entry.enabled ? kGreyText : (lit ? kHighlightText : kText));
        if (entry.checked) {
            // A tick drawn rather than a glyph, so every font shows it.
            const float cx = left + kCheckColumn / 2;
            const float cy = height - row.top - row.height / 2;
            canvas.SetStrokeColor(ink);
            canvas.SetStrokeWidth(2);
            // With y counting upwards this is the short stroke down, and the next line the long
            // stroke up.
            canvas.DrawLine(LKPoint(cx - 4, cy), LKPoint(cx - 1, cy - 3));
            canvas.DrawLine(LKPoint(cx - 1, cy - 3), LKPoint(cx + 4, cy + 4));
        }
        canvas.SetTextColor(ink);
        canvas.DrawText(entry.label, rowRect(left + kCheckColumn, row.top, inner - kCheckColumn, row.height), 1);
    }
}

void CLKPopupMenu::Render(ILKCompositor& compositor, const LKPoint& designScale)
{
    if (m_size.x <= 0 || m_size.y <= 0) {
        return;
    }
    // A surface belongs to the compositor that made it and fits one size, so a change of either
    // means a new one.
    if (m_surface && (m_compositor != &compositor || !(m_surface->GetSize() == m_size))) {
        ReleaseSurface();
    }
    if (!m_surface) {
        // The casts lose nothing, since Layout produces whole pixels. If no surface comes back,
        // the next Render tries again.
        m_surface = compositor.CreateSurface(static_cast<int>(m_size.x), static_cast<int>(m_size.y), true);
        m_compositor = &compositor;
        m_lookChanged = true;
        if (!m_surface) {
            return;
        }
    }
    if (m_lookChanged || m_surface->IsDirty()) {
        if (ILKCanvas* canvas = m_surface->GetCanvas()) {
            Draw(*canvas);
            m_surface->EndDraw();
            // Cleared only after a finished drawing, so a surface that gave no canvas is drawn on
            // a later Render.
            m_lookChanged = false;
        }
    }
    DrawSurfaceAtClientPixels(compositor, m_surface, m_origin, m_size, designScale);
}

// Uses the remembered compositor, which must therefore still exist when the menu is destroyed or
// its surface replaced.
void CLKPopupMenu::ReleaseSurface()
{
    if (m_surface && m_compositor) {
        m_compositor->DestroySurface(m_surface);
    }
    m_surface = nullptr;
    m_compositor = nullptr;
}

const CLKPopupMenu::Row* CLKPopupMenu::RowAt(const LKPoint& clientPoint) const
{
    const float x = clientPoint.x - m_origin.x;
    const float y = clientPoint.y - m_origin.y;
    if (x < kBorder || x >= m_size.x - kBorder) {
        return nullptr;
    }
    for (const Row& row : m_rows) {
        if (y >= row.top && y < row.top + row.height) {
            return &row;
        }
    }
    return nullptr;
}

// Answers an index into the record's entries, or -1 off the rows. Separators and disabled commands
// are hit as well; SetHighlight and Choose filter them out.
int CLKPopupMenu::HitTest(const LKPoint& clientPoint) const
{
    const Row* row = RowAt(clientPoint);
    return row ? row->entry : -1;
}

bool CLKPopupMenu::IsChoosable(int entry) const
{
    if (entry < 0 || entry >= static_cast<int>(m_record.entries.size())) {
        return false;
    }
    const LKMenuEntry& item = m_record.entries[entry];
    return item.kind == LKMenuEntry::kCommand && item.enabled;
}

void CLKPopupMenu::SetHighlight(int entry)
{
    // Anything that cannot be chosen clears the highlight, so a lit row is always an enabled
    // command.
    const int lit = IsChoosable(entry) ? entry : -1;
    if (lit != m_highlight) {
        m_highlight = lit;
        m_lookChanged = true;
    }
}

// Leaves the menu open when the entry is -1, a separator or disabled, so Return without a
// highlight or a click on a grey row does not close it.
CLKPopupMenu::State CLKPopupMenu::Choose(int entry)
{
    for (const Row& row : m_rows) {
        if (row.entry == entry && row.commandNumber >= 0 && IsChoosable(entry)) {
            m_chosenId = kFirstCommandId + row.commandNumber;
            m_state = State::Chosen;
            break;
        }
    }
    return m_state;
}

CLKPopupMenu::State CLKPopupMenu::OnPointer(Pointer pointer, const LKPoint& clientPoint)
{
    if (m_state != State::Open) {
        return m_state;
    }
    const LKRect bounds = GetBounds();
    const bool inside = clientPoint.x >= bounds.x && clientPoint.x < bounds.x + bounds.width &&
                        clientPoint.y >= bounds.y && clientPoint.y < bounds.y + bounds.height;
    switch (pointer) {
    case Pointer::Move:
        SetHighlight(HitTest(clientPoint));
        break;
    case Pointer::Leave:
        SetHighlight(-1);
        break;
    case Pointer::Press:
        // Only a press outside dismisses; a release outside leaves the menu open.
        if (!inside) {
            m_state = State::Dismissed;
            break;
        }
        m_pressedInside = true;
        SetHighlight(HitTest(clientPoint));
        break;
    case Pointer::Release:
        // The release of the click that opened the menu chooses nothing.
        if (inside && m_pressedInside) {
            Choose(HitTest(clientPoint));
        }
        break;
    }
    return m_state;
}

int CLKPopupMenu::MoveHighlight(int step) const
{
    const int count = static_cast<int>(m_record.entries.size());
    if (count == 0) {
        return -1;
    }
    int at = m_highlight;
    // Wraps around once, as the system menu does; stays put when nothing can be chosen.
    for (int tries = 0; tries < count; ++tries) {
        // From no highlight, a step down starts at the first entry and a step up at the last.
        // Adding count keeps the remainder from going negative: from 0 up among 5 entries gives (0
        // - 1 + 5) % 5 = 4.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (IsChoosable(at)) {
            return at;
        }
    }
    return m_highlight;
}

CLKPopupMenu::State CLKPopupMenu::OnKey(int virtualKey)
{
    if (m_state != State::Open) {
        return m_state;
    }
    switch (virtualKey) {
    case kEscape:
        m_state = State::Dismissed;
        break;
    case kReturn:
        Choose(m_highlight);
        break;
    case kDown:
        SetHighlight(MoveHighlight(1));
        break;
    case kUp:
        SetHighlight(MoveHighlight(-1));
        break;
    case kHome:
        // Clearing the highlight first makes the search start at the top end, so it finds the
        // first choosable entry; End does the same from the bottom.
        m_highlight = -1;
        SetHighlight(MoveHighlight(1));
        break;
    case kEnd:
        m_highlight = -1;
        SetHighlight(MoveHighlight(-1));
        break;
    default:
        break;
    }
    return m_state;
}

CLKPopupMenu::State CLKPopupMenu::OnFocusLost()
{
    if (m_state == State::Open) {
        m_state = State::Dismissed;
    }
    return m_state;
}

void CLKPopupMenu::RunChoice() const
{
    if (m_state != State::Chosen) {
        return;
    }
    // Turns the id back into the command number and finds its entry by counting commands. With
    // command, separator, command, number 1 is the third entry, and its action is called with 1.
    const int number = m_chosenId - kFirstCommandId;
    int commandNumber = 0;
    for (const LKMenuEntry& entry : m_record.entries) {
        if (entry.kind != LKMenuEntry::kCommand) {
            continue;
        }
        if (commandNumber == number) {
            entry.action.Call(number);
            return;
        }
        ++commandNumber;
    }
}
