/*
 * Stands between the platform's mouse and touch input and the framework, reporting primary presses
 * and holding input back while presses come too fast. In touch mode OnTouch builds the pointer
 * events itself; otherwise the button handlers check and report, then pass the event to CLKWnd.
 * Both ways feed RecordScreenEvent and then obey the sensor flag. CheckScreenSensorRecovery has to
 * be called repeatedly, as it alone ends a bad period on its own. No lock guards this state, so
 * these calls belong on one thread.
 */
#include "stall/ui/StallWnd.h"

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "platform/message_window/MessageWindow.h"
#include "stall/ui/StallWndFacadeReports.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/Timer.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "StallWnd";

// Integer division drops the fraction: 1999 ms is second 1.
int64_t WholeSeconds(int64_t milliseconds) { return milliseconds / 1000; }

CStallWndReports& FacadeReports()
{
    // Made on first use and shared by all windows that keep the default reports.
    static CStallWndFacadeReports reports;
    return reports;
}

}  // namespace

CStallWnd::CStallWnd()
    : m_reports(&FacadeReports())
    , m_clock(&MonotonicMilliseconds)
{}

CStallWnd::CStallWnd(std::unique_ptr<ILKCompositor> compositor)
    : CLKWnd(std::move(compositor))
    , m_reports(&FacadeReports())
    , m_clock(&MonotonicMilliseconds)
{}

CStallWnd::~CStallWnd() { m_history.clear(); }

void CStallWnd::InitScreenSensorCheck()
{
    if (g_pConfiguration) {
        const CConfiguration& config = *g_pConfiguration;
        m_checkEnabled = config.GetBool("Sensors", "ScreenBadSensorCheckEnabled");
        m_eventLimit = config.GetInt("Sensors", "ScreenEventLimit");
        m_timeLimitSeconds = GetIntInRange(config, "Sensors", "ScreenTimeLimitSeconds");
        m_badTimeDelaySeconds = GetIntInRange(config, "Sensors", "ScreenBadTimeDelaySeconds");
    }
    // Runs without a configuration too, so the check starts from a good sensor and an empty
    // history either way.
    ResetScreenSensor();
}

void CStallWnd::ResetScreenSensor()
{
    m_sensorGood = true;
    m_history.clear();
}

void CStallWnd::RecordScreenEvent()
{
    m_history.push_front(m_clock());
    // A limit below 1 keeps no presses: there is nothing to compare, and the history must not grow.
    const size_t kept = m_eventLimit > 0 ? static_cast<size_t>(m_eventLimit) : 0;
    while (m_history.size() > kept) {
        m_history.pop_back();
    }
    // One press has no span: a limit of 1 would drop every press.
    if (!m_checkEnabled || !m_sensorGood || !ChecksEventRate(m_eventLimit) || m_history.size() != kept) {
        return;
    }
    // Whole seconds of the clock are compared, so the limit counts presses within one clock second.
    if (WholeSeconds(m_history.front()) - WholeSeconds(m_history.back()) < m_timeLimitSeconds) {
        // The input handlers read this flag right after recording, so the press that trips the
        // check is dropped as well.
        m_sensorGood = false;
        LOG_WARNING(kCategory, "Screen events coming too quickly, sensor is bad");
        m_reports->ReportScreenBadSensor(m_eventLimit, m_timeLimitSeconds);
    }
}

void CStallWnd::CheckScreenSensorRecovery()
{
    if (m_sensorGood) {
        return;
    }
    // Every press while bad moves the end of the quiet period on.
    if (m_history.empty() || m_history.front() + int64_t { m_badTimeDelaySeconds } * 1000 <= m_clock()) {
        m_sensorGood = true;
        LOG_INFO(kCategory, "Screen time delay elapsed, sensor is good again");
        m_reports->ReportScreenSensorOk();
    }
}

bool CStallWnd::OnClose()
{
    PostQuitMessage();
    return true;
}

bool CStallWnd::OnDestroyed() { return true; }

LKPoint CStallWnd::DesignPosition(int x, int y) const
{
    return ClientPointToDesign(static_cast<float>(x), static_cast<float>(y));
}

void CStallWnd::OnButtonDown(int keyState, int x, int y)
{
    // In touch mode OnTouch records and dispatches presses; taking mouse events as well could
    // count one press twice.
    if (IsTouchMode()) {
        return;
    }
    RecordScreenEvent();
    if (!m_sensorGood) {
        return;
    }
    const LKPoint at = DesignPosition(x, y);
    m_reports->ReportPrimaryTouchDown(at.x, at.y);
    // The base class gets the client coordinates as they came; only the report uses the design
    // position.
    CLKWnd::OnButtonDown(keyState, x, y);
}

void CStallWnd::OnButtonUp(int keyState, int x, int y)
{
    if (IsTouchMode() || !m_sensorGood) {
        return;
    }
    const LKPoint at = DesignPosition(x, y);
    m_reports->ReportPrimaryTouchUp(at.x, at.y);
    CLKWnd::OnButtonUp(keyState, x, y);
}

void CStallWnd::OnButtonDoubleClick(int keyState, int x, int y)
{
    if (IsTouchMode() || !m_sensorGood) {
        return;
    }
    const LKPoint at = DesignPosition(x, y);
    // The second press of a double click is reported as one more touch down.
    m_reports->ReportPrimaryTouchDown(at.x, at.y);
    CLKWnd::OnButtonDoubleClick(keyState, x, y);
}

void CStallWnd::OnTouch(const std::vector<PlatformWindow::Event>& touches)
{
    // Without touch input the host window makes the primary touch act as the mouse, as the system does.
    if (!IsTouchMode()) {
        CLKWnd::OnTouch(touches);
        return;
    }
    int secondaryDowns = 0;
    int secondaryUps = 0;
    for (const PlatformWindow::Event& touch : touches) {
        ServePostedBeforeInput();
        const bool down = touch.kind == PlatformWindow::EventKind::FingerDown;
        const bool up = touch.kind == PlatformWindow::EventKind::FingerUp;
        // A finger that is not the primary one only adds to the counts; its position is not used
        // and nothing is dispatched for it.
        if (!TrackFinger(touch)) {
            secondaryDowns += down ? 1 : 0;
            secondaryUps += up ? 1 : 0;
            continue;
        }
        // Updated for moves and while the sensor is bad too, though only a down or an up is
        // dispatched from here.
        m_pointer.position = DesignPosition(touch.x, touch.y);
        if (down) {
            RecordScreenEvent();
            if (m_sensorGood) {
                // Set before the dispatch so that the event already shows the button held; the
                // release below clears it first in the same way.
                m_pointer.flags |= LKPrimaryHeld;
                m_reports->ReportPrimaryTouchDown(m_pointer.position.x, m_pointer.position.y);
                DispatchPrimaryTouch();
            }
        } else if (up && m_sensorGood) {
            m_pointer.flags &= ~LKPrimaryHeld;
            m_reports->ReportPrimaryTouchUp(m_pointer.position.x, m_pointer.position.y);
            DispatchPrimaryTouch();
        }
    }
    // One report covers the whole batch: two secondary downs and one up are reported as (2, 1).
    if (secondaryDowns > 0 || secondaryUps > 0) {
        m_reports->ReportSecondaryTouch(secondaryDowns, secondaryUps);
    }
}

void CStallWnd::DispatchPrimaryTouch()
{
    // Position and flags must already be set by the caller; only the kind and the click count are
    // filled in here. The count is fixed at 1, so quick taps are sent as single clicks.
    m_pointer.kind = LKPointerData::PrimaryButton;
    m_pointer.clickCount = 1;
    CLKInputEvent event(CLKInputEvent::Pointer, &m_pointer);
    GetItemGraph().DispatchEvent(event);
}
