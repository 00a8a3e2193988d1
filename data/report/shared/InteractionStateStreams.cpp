/*
 * Records clicks and touches as traces that open on the press and close on the release or cancel.
 * Start values are stored after the trace opens, because opening resets fields not marked as kept,
 * and end values just before it closes. A click end or primary release with no open trace opens
 * one first, while a cancel then does nothing. Traces left open by the last run are closed without
 * using the recorded shutdown time.
 */
#include "data/report/shared/InteractionStateStreams.h"

namespace {

// The up position of a touch that never came up.
constexpr float kNoTouchUp = -1.0f;

}  // namespace

CClickV2StateStream::CClickV2StateStream()
    : CPayloadStateStream("", "Click_v2", ReportCategory::INTERACTION)
{}

void CClickV2StateStream::StartClick(const std::string& elementName, const std::string& controlId, float elementX,
                                     float elementY, float screenX, float screenY)
{
    RestartTrace();
    m_elementName = elementName;
    m_controlId = controlId;
    m_elementX = elementX;
    m_elementY = elementY;
    m_screenX = screenX;
    m_screenY = screenY;
}

void CClickV2StateStream::EndClick(bool clicked)
{
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_clicked = clicked;
    CloseTraceNow();
}

void CClickV2StateStream::CancelClick()
{
    if (IsTraceOpen()) {
        m_clicked = false;
        CloseTraceNow();
    }
}

void CClickV2StateStream::OnDirtyShutdown(const DirtyShutdownInfo&)
{
    if (IsTraceOpen()) {
        m_clicked = false;
        // Opening a trace doesn't reset the positions, so those read back from the last run would
        // stay in the fields until the next StartClick if they weren't cleared here.
        m_elementX = m_elementY = m_screenX = m_screenY = 0;
        CloseTraceNow();
    }
}

void CClickV2StateStream::StartFields(CPayloadVisitor& v)
{
    v("ElementName", m_elementName);
    v("ControlID", m_controlId);
    v(PayloadField("ElementX").KeptOnReset(), m_elementX);
    v(PayloadField("ElementY").KeptOnReset(), m_elementY);
    v(PayloadField("ScreenX").KeptOnReset(), m_screenX);
    v(PayloadField("ScreenY").KeptOnReset(), m_screenY);
}

void CClickV2StateStream::EndFields(CPayloadVisitor& v) { v("Clicked", m_clicked); }

CPrimaryTouchStateStream::CPrimaryTouchStateStream()
    : CPayloadStateStream("", "PrimaryTouch", ReportCategory::INTERACTION)
{}

void CPrimaryTouchStateStream::TouchDown(float x, float y)
{
    RestartTrace();
    m_downX = x;
    m_downY = y;
}

void CPrimaryTouchStateStream::TouchUp(float x, float y)
{
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_upX = x;
    m_upY = y;
    CloseTraceNow();
}

void CPrimaryTouchStateStream::CancelTouch()
{
    if (IsTraceOpen()) {
        // Both coordinates get -1, which tells a cancelled touch from a release at 0, 0.
        m_upX = m_upY = kNoTouchUp;
        CloseTraceNow();
    }
}

void CPrimaryTouchStateStream::OnDirtyShutdown(const DirtyShutdownInfo&) { CancelTouch(); }

void CPrimaryTouchStateStream::StartFields(CPayloadVisitor& v)
{
    v("DownX", m_downX);
    v("DownY", m_downY);
}

void CPrimaryTouchStateStream::EndFields(CPayloadVisitor& v)
{
    v("UpX", m_upX);
    v("UpY", m_upY);
}

CSecondaryTouchStateStream::CSecondaryTouchStateStream()
    : CPayloadStateStream("", "SecondaryTouch", ReportCategory::INTERACTION)
{}

void CSecondaryTouchStateStream::UpdateTouches(int downs, int ups)
{
    // With no trace open, a message with 2 downs opens one at count 2. A message with 1 up then
    // leaves 1 and the trace open; the next up makes it 0 and closes it.
    if (IsTraceOpen()) {
        m_count += downs - ups;
        if (m_count <= 0) {
            CloseTraceNow();
        }
        return;
    }
    OpenTraceNow();
    m_count = downs - ups;
}

void CSecondaryTouchStateStream::OnDirtyShutdown(const DirtyShutdownInfo&) { CloseTraceIfOpen(); }

// The reader skips a hidden field, so the count of a trace from the last run isn't restored.
void CSecondaryTouchStateStream::StartFields(CPayloadVisitor& v) { v(PayloadField("Count").Hidden(), m_count); }
