/*
 * Moves values between an item's named property and the start, current and end of one keyframe
 * value. A color passes through the property as an int that carries the same 32 bits.
 */
#include "lumenkraft/core/LKAnimationValue.h"

#include "lumenkraft/core/LKBaseItem.h"

#include <cmath>

void CLKFloatAnimationValue::CaptureStart(CLKBaseItem* item, const CTString& property)
{
    item->GetProperty(property, m_start);
}

void CLKFloatAnimationValue::Apply(CLKBaseItem* item, const CTString& property)
{
    item->SetProperty(property, m_current);
}

void CLKFloatAnimationValue::ApplyEnd(CLKBaseItem* item, const CTString& property)
{
    item->SetProperty(property, m_end);
}

void CLKColorAnimationValue::CaptureStart(CLKBaseItem* item, const CTString& property)
{
    // Stays 0, and so becomes the start, when the item does not know the property.
    int value = 0;
    item->GetProperty(property, value);
    m_start = LKColor(static_cast<uint32_t>(value));
}

void CLKColorAnimationValue::Apply(CLKBaseItem* item, const CTString& property)
{
    item->SetProperty(property, static_cast<int>(m_current.value));
}

void CLKColorAnimationValue::ApplyEnd(CLKBaseItem* item, const CTString& property)
{
    item->SetProperty(property, static_cast<int>(m_end.value));
}

void CLKColorAnimationValue::Evaluate(float t)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int start = static_cast<int>((m_start.value >> shift) & 0xFF);
        const int end = static_cast<int>((m_end.value >> shift) & 0xFF);
        // Truncation is toward zero: 10 to 5 at t 0.5 steps by -2 and gives 8. At t 2, 250 to 255
        // steps by 10 to 260, which the mask wraps to 4.
        const float step = std::trunc(static_cast<float>(end - start) * t);
        // A t far outside 0..1 must not overflow the conversion.
        const long long moved = std::isfinite(step) ? static_cast<long long>(std::fmod(step, 256.0f)) : 0;
        result |= static_cast<uint32_t>((start + moved) & 0xFF) << shift;
    }
    m_current = LKColor(result);
}
