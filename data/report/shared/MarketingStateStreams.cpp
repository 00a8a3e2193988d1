/*
 * Turns content changes, inbox steps and package transfers into traces. The activation and catalog
 * status streams only set up CValueStateStream; the others open or restart a trace and then set
 * fields that opening has just reset. End fields have to be set before the close, and some fields
 * are written only in certain states, judged from the members when the field list is walked.
 */
#include "data/report/shared/MarketingStateStreams.h"

CCampaignActivatedStateStream::CCampaignActivatedStateStream()
    : CValueStateStream("", "CampaignActivated", ReportCategory::SERVICE, "ActiveCampaign")
{}

CCatalogActivatedStateStream::CCatalogActivatedStateStream()
    : CValueStateStream("", "CatalogActivated", ReportCategory::SERVICE, "ActiveCatalog")
{}

CPlayingStateStream::CPlayingStateStream(const std::string& type, const char* playingKey, const char* errorKey)
    : CPayloadStateStream("", type, ReportCategory::SERVICE)
    , m_playingKey(playingKey)
    , m_errorKey(errorKey)
{}

void CPlayingStateStream::StartPlaying(const std::string& id)
{
    RestartTrace();
    m_playing = id;
}

void CPlayingStateStream::StartError(int errorType)
{
    RestartTrace();
    m_playing.clear();
    m_error = errorType;
}

void CPlayingStateStream::StartFields(CPayloadVisitor& v)
{
    v(m_playingKey, m_playing);
    // The last argument is the reset value, so StartPlaying leaves the error at 6, unwritten while
    // a name is set. StartError(2) gives an empty name and error 2.
    v(PayloadField(m_errorKey).WrittenWhen(m_playing.empty()), m_error, kNoContentError);
}

CCampaignPlayingStateStream::CCampaignPlayingStateStream()
    : CPlayingStateStream("CampaignPlaying", "PlayingCampaign", "CampaignError")
{}

CCatalogPlayingStateStream::CCatalogPlayingStateStream()
    : CPlayingStateStream("CatalogPlaying", "PlayingCatalog", "CatalogError")
{}

CCatalogStatusStateStream::CCatalogStatusStateStream(const std::string& catalogId)
    : CValueStateStream(catalogId, "CatalogStatus", ReportCategory::SERVICE, "Status", 1)
{}

CMarketingInboxStateStream::CMarketingInboxStateStream()
    : CPayloadStateStream("", "MarketingInbox", ReportCategory::SERVICE)
{}

void CMarketingInboxStateStream::StartInbox()
{
    OpenTraceNow();
    m_state = 0;
}

void CMarketingInboxStateStream::EnterChecking()
{
    RestartTrace();
    m_state = 1;
}

void CMarketingInboxStateStream::EnterPackages(const InboxPackageLists& lists)
{
    // Stored before the close so that the ending trace carries the lists. EndFields writes them
    // only for state 1 or 2, so m_state must still be the old one here.
    m_campaigns = lists.Campaigns;
    m_catalogs = lists.Catalogs;
    m_media = lists.Media;
    CloseTraceNow();
    OpenTraceNow();
    m_state = 2;
    // Opening the trace reset the lists, so they are stored again for this trace's own end
    // payload.
    m_campaigns = lists.Campaigns;
    m_catalogs = lists.Catalogs;
    m_media = lists.Media;
}

void CMarketingInboxStateStream::EnterCleared() { ReopenInState(3); }

void CMarketingInboxStateStream::EnterUnlocked() { ReopenInState(4); }

void CMarketingInboxStateStream::ReopenInState(int state)
{
    CloseTraceNow();
    OpenTraceNow();
    // Set after the close, since EndFields looks at the state of the ending trace: going from 2 to
    // 3 still writes the lists, going from 3 to 4 doesn't.
    m_state = state;
}

void CMarketingInboxStateStream::StartFields(CPayloadVisitor& v) { v("State", m_state); }

void CMarketingInboxStateStream::EndFields(CPayloadVisitor& v)
{
    const bool withLists = m_state == 1 || m_state == 2;
    v(PayloadField("Campaigns").WrittenWhen(withLists), m_campaigns);
    v(PayloadField("Catalogs").WrittenWhen(withLists), m_catalogs);
    v(PayloadField("Media").WrittenWhen(withLists), m_media);
}

CMarketingPackageTransferStateStream::CMarketingPackageTransferStateStream()
    : CPayloadStateStream("", "MarketingPackageTransfer", ReportCategory::SERVICE)
{}

void CMarketingPackageTransferStateStream::StartTransfer(int type)
{
    RestartTrace();
    m_type = type;
}

void CMarketingPackageTransferStateStream::CancelTransfer()
{
    if (IsTraceOpen()) {
        m_cancelled = true;
        CloseTraceNow();
    }
}

void CMarketingPackageTransferStateStream::EndTransfer(bool success)
{
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_success = success;
    m_finished = true;
    CloseTraceNow();
}

void CMarketingPackageTransferStateStream::StartFields(CPayloadVisitor& v) { v("Type", m_type); }

void CMarketingPackageTransferStateStream::EndFields(CPayloadVisitor& v)
{
    v("Finished", m_finished);
    // Exactly one of Success and Cancelled is written. A trace closed by a dirty shutdown has
    // neither flag set, so it gives Finished false and Cancelled false, where CancelTransfer gives
    // Cancelled true.
    v(PayloadField("Success").WrittenWhen(m_finished), m_success);
    v(PayloadField("Cancelled").WrittenWhen(!m_finished), m_cancelled);
}
