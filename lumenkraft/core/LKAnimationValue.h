/*
 * Holds what one keyframe changes, a float or a color, behind one interface. CaptureStart reads
 * the property's present value, Evaluate works out the value at progress t from start and end, and
 * Apply writes that result to the item, so they are needed in that order. ApplyEnd writes the end
 * value and depends on none of the others.
 */
#pragma once

#include "lumenkraft/core/LKColor.h"
#include "utilities/TString.h"

class CLKBaseItem;

// The value a keyframe drives: a start captured from the property, an end, and the value in between.
class ILKAnimationValue {
public:
    enum Kind { Float = 0, Color = 1 };

    virtual ~ILKAnimationValue() = default;
    virtual void CaptureStart(CLKBaseItem* item, const CTString& property) = 0;
    virtual void Apply(CLKBaseItem* item, const CTString& property) = 0;
    virtual void ApplyEnd(CLKBaseItem* item, const CTString& property) = 0;
    // Touches no item: the result waits in the value until Apply.
    virtual void Evaluate(float t) = 0;
    virtual int GetKind() const = 0;
};

class CLKFloatAnimationValue : public ILKAnimationValue {
public:
    explicit CLKFloatAnimationValue(float end)
        : m_end(end)
    {}

    void CaptureStart(CLKBaseItem* item, const CTString& property) override;
    void Apply(CLKBaseItem* item, const CTString& property) override;
    void ApplyEnd(CLKBaseItem* item, const CTString& property) override;
    // Not clamped: from 10 to 20, a t of 1.5 gives 25.
    void Evaluate(float t) override { m_current = (m_end - m_start) * t + m_start; }
    int GetKind() const override { return Float; }

    float GetStart() const { return m_start; }
    float GetCurrent() const { return m_current; }
    float GetEnd() const { return m_end; }
    void SetStart(float start) { m_start = start; }
    void SetEnd(float end) { m_end = end; }

private:
    float m_start = 0;
    float m_current = 0;
    float m_end = 0;
};

class CLKColorAnimationValue : public ILKAnimationValue {
public:
    explicit CLKColorAnimationValue(LKColor end)
        : m_end(end)
    {}

    void CaptureStart(CLKBaseItem* item, const CTString& property) override;
    void Apply(CLKBaseItem* item, const CTString& property) override;
    void ApplyEnd(CLKBaseItem* item, const CTString& property) override;
    // Each channel moves on its own and wraps modulo 256; t may lie outside 0..1.
    void Evaluate(float t) override;
    int GetKind() const override { return Color; }

    LKColor GetStart() const { return m_start; }
    LKColor GetCurrent() const { return m_current; }
    LKColor GetEnd() const { return m_end; }
    void SetStart(LKColor start) { m_start = start; }

private:
    LKColor m_start;
    // What Apply writes if no Evaluate came before it; the captured start does not stand in.
    LKColor m_current { 0xFF000000u };
    LKColor m_end;
};
