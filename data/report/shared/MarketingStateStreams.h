#pragma once

#include "data/report/shared/PayloadStateStream.h"

// The streams that follow the marketing content: activated and playing campaign and catalog, each
// catalog's status, the inbox and the marketing package transfer.

class CCampaignActivatedStateStream : public CValueStateStream<std::string> {
public:
    CCampaignActivatedStateStream();
    // An empty name only ends the open trace.
    void SetActiveCampaign(const std::string& name) { SetValue(name, !name.empty()); }
    // The activation outlives a restart.
    void OnDirtyShutdown(const DirtyShutdownInfo&) override {}
};

class CCatalogActivatedStateStream : public CValueStateStream<std::string> {
public:
    CCatalogActivatedStateStream();
    void SetActiveCatalog(const std::string& name) { SetValue(name, !name.empty()); }
    void OnDirtyShutdown(const DirtyShutdownInfo&) override {}
};

// What plays, or why nothing plays: the error is written only while the playing name is empty.
class CPlayingStateStream : public CPayloadStateStream {
public:
    void StartPlaying(const std::string& id);
    void StartError(int errorType);

protected:
    CPlayingStateStream(const std::string& type, const char* playingKey, const char* errorKey);
    void StartFields(CPayloadVisitor& v) override;

private:
    const char* m_playingKey;
    const char* m_errorKey;
    std::string m_playing;
    int32_t m_error = kNoContentError;
    static constexpr int32_t kNoContentError = 6;
};

class CCampaignPlayingStateStream : public CPlayingStateStream {
public:
    CCampaignPlayingStateStream();
};

class CCatalogPlayingStateStream : public CPlayingStateStream {
public:
    CCatalogPlayingStateStream();
};

class CCatalogStatusStateStream : public CValueStateStream<int32_t> {
public:
    // The catalog's id is the ID.
    explicit CCatalogStatusStateStream(const std::string& catalogId);
    void StartStatus(int status) { RestartWith(status); }
};

class CMarketingInboxStateStream : public CPayloadStateStream {
public:
    CMarketingInboxStateStream();
    void StartInbox();
    void EnterChecking();
    // The check's trace and the new packages trace both carry the lists.
    void EnterPackages(const InboxPackageLists& lists);
    void EnterCleared();
    void EnterUnlocked();

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    void ReopenInState(int state);

    int32_t m_state = 0;
    std::vector<InboxPackage> m_campaigns;
    std::vector<InboxPackage> m_catalogs;
    std::vector<std::string> m_media;
};

class CMarketingPackageTransferStateStream : public CPayloadStateStream {
public:
    CMarketingPackageTransferStateStream();
    void StartTransfer(int type);
    void CancelTransfer();
    void EndTransfer(bool success);

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    int32_t m_type = 0;
    bool m_success = false;
    bool m_finished = false;
    bool m_cancelled = false;
};
