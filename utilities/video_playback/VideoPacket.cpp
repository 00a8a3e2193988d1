/*
 * Builds packets and moves out their id or count, leaving zero behind.
 */
#include "utilities/video_playback/VideoPacket.h"

CVideoPacket::CVideoPacket(const std::string& type, int32_t id)
    : m_type(type)
    , m_id(id)
{
}

CVideoPacket::~CVideoPacket() = default;

int32_t CVideoPacket::TakeId()
{
    const int32_t id = m_id;
    m_id = 0;
    return id;
}

// After SetCount(3), the first call returns 3, the next 0.
int32_t CVideoPacket::TakeCount()
{
    const int32_t count = m_count;
    m_count = 0;
    return count;
}
