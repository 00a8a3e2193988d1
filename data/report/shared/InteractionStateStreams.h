/*
 * Declares three payload streams that record a click, the primary contact and the other contacts
 * as traces from press to release. StartClick and TouchDown begin a trace and the End, Up and
 * Cancel calls close it, while the secondary stream does both from a running count. Values listed
 * by StartFields are read back after a restart unless hidden; those in EndFields are only written
 * and reset.
 */
#pragma once

#include "data/report/shared/PayloadStateStream.h"

// The streams that follow the customer's hands on the screen.

class CClickV2StateStream : public CPayloadStateStream {
public:
    CClickV2StateStream();
    void StartClick(const std::string& elementName, const std::string& controlId, float elementX, float elementY,
                    float screenX, float screenY);
    void EndClick(bool clicked);
    // Does nothing when no trace is open, unlike EndClick, which opens one to close.
    void CancelClick();
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    std::string m_elementName;
    std::string m_controlId;
    bool m_clicked = false;
    float m_elementX = 0;
    float m_elementY = 0;
    float m_screenX = 0;
    float m_screenY = 0;
};

class CPrimaryTouchStateStream : public CPayloadStateStream {
public:
    CPrimaryTouchStateStream();
    void TouchDown(float x, float y);
    void TouchUp(float x, float y);
    void CancelTouch();
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    float m_downX = 0;
    float m_downY = 0;
    float m_upX = 0;
    float m_upY = 0;
};

class CSecondaryTouchStateStream : public CPayloadStateStream {
public:
    CSecondaryTouchStateStream();
    // One touch message in which contacts other than the primary one went down or up.
    void UpdateTouches(int downs, int ups);
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    int32_t m_count = 0;  // secondary contacts down
};
