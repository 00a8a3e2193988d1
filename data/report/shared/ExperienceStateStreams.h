#pragma once

#include "data/report/shared/PayloadStateStream.h"
#include "data/RecordRect.h"

// The streams that follow the customer experience: the active experience and its phase, screen, daypart,
// language, suggestive sells, modals and action buttons.

class CActiveExperienceStateStream : public CPayloadStateStream {
public:
    CActiveExperienceStateStream();
    void StartExperience(const std::string& experience, const std::string& daypart);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    std::string m_experience;
    std::string m_daypart;
};

class CDaypartStateStream : public CValueStateStream<std::string> {
public:
    CDaypartStateStream();
    // An empty name opens a trace too.
    void SetDaypart(const std::string& name) { SetValue(name); }
};

class CExperiencePhaseStateStream : public CValueStateStream<std::string> {
public:
    CExperiencePhaseStateStream();
    void StartPhase(const std::string& phase) { RestartWith(phase); }
};

class CExperienceScreenStateStream : public CValueStateStream<std::string> {
public:
    CExperienceScreenStateStream();
    void StartScreen(const std::string& screen) { RestartWith(screen); }
};

class COrderingLanguageStateStream : public CValueStateStream<int32_t> {
public:
    COrderingLanguageStateStream();
    void StartLanguage(int language) { RestartWith(language); }
};

// A suggestion: the item, two media, the copy and the rule; the two suggestive-sell streams name the
// media keys differently.
class CSuggestionStateStream : public CPayloadStateStream {
public:
    void StartSuggestion(const std::string& plu, const std::string& mainMediaId, const std::string& otherMediaId,
                         const std::string& copyId, const std::string& ruleName);

protected:
    CSuggestionStateStream(const std::string& type, const char* mainMediaKey, const char* otherMediaKey);
    void StartFields(CPayloadVisitor& v) override;

private:
    const char* m_mainMediaKey;
    const char* m_otherMediaKey;
    std::string m_plu;
    std::string m_mainMediaId;
    std::string m_otherMediaId;
    std::string m_copyId;
    std::string m_ruleName;
};

class CSuggestiveSellStateStream_v2 : public CSuggestionStateStream {
public:
    CSuggestiveSellStateStream_v2();
};

class CDriveThruSuggestiveSellStateStream_v2 : public CSuggestionStateStream {
public:
    CDriveThruSuggestiveSellStateStream_v2();
};

class CModalStateStream : public CPayloadStateStream {
public:
    // The modal's name is the ID.
    explicit CModalStateStream(const std::string& name);
    void EndModal(int closeReason);
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void EndFields(CPayloadVisitor& v) override;

private:
    int32_t m_closeReason = 0;
};

class CActionStateStream : public CPayloadStateStream {
public:
    // The action button's action id is the ID.
    explicit CActionStateStream(const std::string& actionId);
    void StartAction(int type, const std::string& deploymentId, const std::string& controlId,
                     const std::string& relativeFilePath, const RecordRect& rect, const std::string& promoName);
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    int32_t m_type = 0;
    std::string m_controlId;
    std::string m_deploymentId;
    std::string m_relativeFilePath;
    std::string m_promoName;
    RecordRect m_rect;
};
