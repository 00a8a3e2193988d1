/*
 * Fills in the traces of the experience streams. A Start method restarts the trace and then stores
 * the new values, and the field lists name those values once for writing, reading back and
 * resetting. Streams with a single value only pass their type and key to CValueStateStream, while
 * the two suggestive-sell streams share one field list. Modals and actions replace the base
 * handling of a trace left open by the last run.
 */
#include "data/report/shared/ExperienceStateStreams.h"

CActiveExperienceStateStream::CActiveExperienceStateStream()
    : CPayloadStateStream("", "ActiveExperience", ReportCategory::EXPERIENCE)
{}

void CActiveExperienceStateStream::StartExperience(const std::string& experience, const std::string& daypart)
{
    // Opening a trace resets the listed fields, so the new values go in after the restart; set
    // earlier, they would be lost.
    RestartTrace();
    m_experience = experience;
    m_daypart = daypart;
}

void CActiveExperienceStateStream::StartFields(CPayloadVisitor& v)
{
    v("Experience", m_experience);
    v("Daypart", m_daypart);
}

CDaypartStateStream::CDaypartStateStream()
    : CValueStateStream("", "Daypart", ReportCategory::EXPERIENCE, "Daypart")
{}

CExperiencePhaseStateStream::CExperiencePhaseStateStream()
    : CValueStateStream("", "ExperiencePhase", ReportCategory::EXPERIENCE, "Phase")
{}

CExperienceScreenStateStream::CExperienceScreenStateStream()
    : CValueStateStream("", "Screen", ReportCategory::EXPERIENCE, "Screen")
{}

COrderingLanguageStateStream::COrderingLanguageStateStream()
    : CValueStateStream("", "Language", ReportCategory::EXPERIENCE, "Language")
{}

// Only the key pointers are kept, so they must outlive the stream; both subclasses pass string
// literals.
CSuggestionStateStream::CSuggestionStateStream(const std::string& type, const char* mainMediaKey,
                                               const char* otherMediaKey)
    : CPayloadStateStream("", type, ReportCategory::EXPERIENCE)
    , m_mainMediaKey(mainMediaKey)
    , m_otherMediaKey(otherMediaKey)
{}

void CSuggestionStateStream::StartSuggestion(const std::string& plu, const std::string& mainMediaId,
                                             const std::string& otherMediaId, const std::string& copyId,
                                             const std::string& ruleName)
{
    RestartTrace();
    m_plu = plu;
    m_mainMediaId = mainMediaId;
    m_otherMediaId = otherMediaId;
    m_copyId = copyId;
    m_ruleName = ruleName;
}

void CSuggestionStateStream::StartFields(CPayloadVisitor& v)
{
    v("PLU", m_plu);
    v(m_mainMediaKey, m_mainMediaId);
    // An empty second media or copy leaves its key out, but an empty rule name is written as null.
    // With PLU 12, main media A and the rest empty, the suggestive sell stream writes PLU,
    // PrimaryMediaID and a null RuleName.
    v(PayloadField(m_otherMediaKey).OmitEmpty(), m_otherMediaId);
    v(PayloadField("CopyID").OmitEmpty(), m_copyId);
    v(PayloadField("RuleName").NullWhenEmpty(), m_ruleName);
}

CSuggestiveSellStateStream_v2::CSuggestiveSellStateStream_v2()
    : CSuggestionStateStream("SuggestiveSell_v2", "PrimaryMediaID", "SecondaryMediaID")
{}

CDriveThruSuggestiveSellStateStream_v2::CDriveThruSuggestiveSellStateStream_v2()
    : CSuggestionStateStream("DriveThruSuggestiveSell_v2", "DriveThruMediaID", "ThumbnailMediaID")
{}

CModalStateStream::CModalStateStream(const std::string& name)
    : CPayloadStateStream(name, "Modal", ReportCategory::EXPERIENCE)
{}

void CModalStateStream::EndModal(int closeReason)
{
    // Without an open trace the reason would have nothing to belong to, so one is opened first.
    // The reason is stored after that, since opening resets it.
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_closeReason = closeReason;
    CloseTraceNow();
}

// A modal left open by the last run ends now: its shutdown time says nothing about the modal.
void CModalStateStream::OnDirtyShutdown(const DirtyShutdownInfo&)
{
    if (IsTraceOpen()) {
        m_closeReason = 0;
        CloseTraceNow();
    }
}

void CModalStateStream::EndFields(CPayloadVisitor& v) { v("CloseReason", m_closeReason); }

CActionStateStream::CActionStateStream(const std::string& actionId)
    : CPayloadStateStream(actionId, "Action", ReportCategory::EXPERIENCE)
{}

void CActionStateStream::StartAction(int type, const std::string& deploymentId, const std::string& controlId,
                                     const std::string& relativeFilePath, const RecordRect& rect,
                                     const std::string& promoName)
{
    RestartTrace();
    m_type = type;
    m_deploymentId = deploymentId;
    m_controlId = controlId;
    m_relativeFilePath = relativeFilePath;
    m_rect = rect;
    m_promoName = promoName;
}

void CActionStateStream::OnDirtyShutdown(const DirtyShutdownInfo&) { CloseTraceIfOpen(); }

void CActionStateStream::StartFields(CPayloadVisitor& v)
{
    v("Type", m_type);
    // Only Type is reset when a trace opens. A kept group is skipped whole, so the media members
    // need no mark of their own and hold their values until StartAction replaces them.
    v(PayloadField("ControlID").KeptOnReset(), m_controlId);
    v.Object(PayloadField("Media").KeptOnReset(), [this](CPayloadVisitor& media) {
        media("DeploymentID", m_deploymentId);
        media("RelativeFilePath", m_relativeFilePath);
        media("X", m_rect.x);
        media("Y", m_rect.y);
        media("Width", m_rect.width);
        media("Height", m_rect.height);
        media(PayloadField("PromoName").NullWhenEmpty(), m_promoName);
    });
}
