/*
 * Holds the table of stream types and creates streams from it. Each row joins a type name with the
 * ids known beforehand and a function that builds the stream. CreateFixedStateStreams goes through
 * the table and builds a stream for each of those ids, while CreateStateStream builds a single one
 * by type name, which is how streams whose ids turn up at run time can be made.
 */
#include "data/report/shared/StateStreamCatalogue.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/InteractionStateStreams.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/report/shared/PaymentStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/TransferStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"

namespace {

// For types built without an id. The parameter is ignored, but it gives this function the same
// signature as WithId, so either can stand in a row's create column.
template <typename T>
std::unique_ptr<CBaseStateStream> Single(const std::string&)
{
    return std::make_unique<T>();
}

// For types that can have several streams, told apart by the id handed to the constructor.
template <typename T>
std::unique_ptr<CBaseStateStream> WithId(const std::string& id)
{
    return std::make_unique<T>(id);
}

// The one empty id matters: the loop in CreateFixedStateStreams runs once for it and builds one
// stream. An empty list there would build none.
const std::vector<std::string> kSingle = { "" };
// No ids beforehand, so these types are skipped by CreateFixedStateStreams and come from
// CreateStateStream, such as a SoftwareInstall stream with its package id.
const std::vector<std::string> kDynamic;

}  // namespace

const std::vector<StateStreamType>& StateStreamTypes()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The rows copy kSingle and kDynamic, so the first call must come after this
    // file's globals are set up, not from another file's static initializer. A new stream type
    // needs a row here, with the name its constructor passes as type.
    static const std::vector<StateStreamType> types = {
        { "ActiveTicket", kSingle, Single<CActiveTicketStateStream> },
        { "PaymentDriver", { "Carhop", "Retail" }, WithId<CPaymentDriverStateStream> },
        { "RedButton", kSingle, Single<CRedButtonStateStream> },
        { "UIMode", kSingle, Single<CUIModeStateStream> },
        { "VisitPhase", kSingle, Single<CVisitPhaseStateStream> },
        { "Car", kSingle, Single<CCarStateStream> },
        { "SonarActive", kSingle, Single<CSonarActiveStateStream> },
        { "AcceptingPayment", kSingle, Single<CAcceptingPaymentStateStream> },
        { "PaymentRunning", kSingle, Single<CPaymentRunningStateStream> },
        { "VoidRunning", kSingle, Single<CVoidRunningStateStream> },
        { "PaymentProcessor", kSingle, Single<CPaymentProcessorStateStream> },
        { "PaymentProcessorConnected", kSingle, Single<CPaymentProcessorConnectedStateStream> },
        { "ActiveExperience", kSingle, Single<CActiveExperienceStateStream> },
        { "Daypart", kSingle, Single<CDaypartStateStream> },
        { "DriveThruSuggestiveSell_v2", kSingle, Single<CDriveThruSuggestiveSellStateStream_v2> },
        { "ExperiencePhase", kSingle, Single<CExperiencePhaseStateStream> },
        { "Screen", kSingle, Single<CExperienceScreenStateStream> },
        { "Language", kSingle, Single<COrderingLanguageStateStream> },
        { "SuggestiveSell_v2", kSingle, Single<CSuggestiveSellStateStream_v2> },
        { "Modal", kDynamic, WithId<CModalStateStream> },
        { "Action", kDynamic, WithId<CActionStateStream> },
        { "Click_v2", kSingle, Single<CClickV2StateStream> },
        { "PrimaryTouch", kSingle, Single<CPrimaryTouchStateStream> },
        { "SecondaryTouch", kSingle, Single<CSecondaryTouchStateStream> },
        { "CampaignActivated", kSingle, Single<CCampaignActivatedStateStream> },
        { "CampaignPlaying", kSingle, Single<CCampaignPlayingStateStream> },
        { "CatalogActivated", kSingle, Single<CCatalogActivatedStateStream> },
        { "CatalogPlaying", kSingle, Single<CCatalogPlayingStateStream> },
        { "CatalogStatus", kDynamic, WithId<CCatalogStatusStateStream> },
        { "MarketingInbox", kSingle, Single<CMarketingInboxStateStream> },
        { "MarketingPackageTransfer", kSingle, Single<CMarketingPackageTransferStateStream> },
        { "FileTransferFromQRN", kSingle, Single<CFileTransferStateStream> },
        { "PackageTransferFromQRN", kSingle, Single<CPackageTransferStateStream> },
        { "SoftwarePackageTransfer", kSingle, Single<CSoftwarePackageTransferStateStream> },
        { "SoftwareInstall", kDynamic, WithId<CSoftwareInstallStateStream> },
        { "SoftwareUpgrade", kDynamic, WithId<CSoftwareUpgradeStateStream> },
        { "BadSensor", { "Sonar", "Screen", "RedButton" }, WithId<CBadSensorStateStream> },
        { "CurrentConfig", kSingle, Single<CCurrentConfigStateStream> },
        { "FileSizeCheck", kSingle, Single<CFileSizeCheckStateStream> },
        { "LowMemory", kSingle, Single<CLowMemoryStateStream> },
        { "Running", kSingle, Single<CRunningStateStream> },
        { "StallDisconnected", kSingle, Single<CStallDisconnectedStateStream> },
        { "WirelessAdapter", kSingle, Single<CWirelessAdapaterStateStream> },
    };
    return types;
}

std::vector<std::unique_ptr<CBaseStateStream>> CreateFixedStateStreams()
{
    std::vector<std::unique_ptr<CBaseStateStream>> streams;
    for (const StateStreamType& type : StateStreamTypes()) {
        // One stream for each listed id, in table order: PaymentDriver gives two, BadSensor three,
        // Modal none. The caller owns them.
        for (const std::string& id : type.fixedIds) {
            streams.push_back(type.create(id));
        }
    }
    return streams;
}

std::unique_ptr<CBaseStateStream> CreateStateStream(const std::string& type, const std::string& id)
{
    // The name must match exactly, including case and endings such as "_v2".
    for (const StateStreamType& row : StateStreamTypes()) {
        if (type == row.type) {
            // The id is not compared with the row's fixedIds, and for a Single row it has no
            // effect on the stream.
            return row.create(id);
        }
    }
    // An unknown type gives null rather than an error, so callers must test the result before
    // using it.
    return nullptr;
}
