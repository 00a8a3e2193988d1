/*
 * Records transfers from the store as traces, one stream per kind of transfer. A start restarts
 * the trace and then fills in what is being transferred; an end marks it finished and closes it.
 * The single-name kinds share one base class and differ only in type text and name key.
 */
#include "data/report/shared/TransferStateStreams.h"

#include "data/volm4/FileTransferPackage.h"

// Only the pointer to the key is kept, so it must outlive the stream; the derived classes pass
// string literals, which do.
CNamedTransferStateStream::CNamedTransferStateStream(const std::string& type, const char* nameKey)
    : CPayloadStateStream("", type, ReportCategory::SERVICE)
    , m_nameKey(nameKey)
{}

void CNamedTransferStateStream::StartTransfer(const std::string& name)
{
    RestartTrace();
    m_name = name;
}

void CNamedTransferStateStream::EndTransfer(bool success)
{
    // An end reported without a start still leaves a trace, opened and closed here.
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_success = success;
    m_finished = true;
    CloseTraceNow();
}

void CNamedTransferStateStream::StartFields(CPayloadVisitor& v) { v(m_nameKey, m_name); }

void CNamedTransferStateStream::EndFields(CPayloadVisitor& v)
{
    v("Finished", m_finished);
    // Success means nothing until the transfer has finished, so it is written only then.
    v(PayloadField("Success").WrittenWhen(m_finished), m_success);
}

CFileTransferStateStream::CFileTransferStateStream()
    : CNamedTransferStateStream("FileTransferFromQRN", "Filename")
{}

CSoftwarePackageTransferStateStream::CSoftwarePackageTransferStateStream()
    : CNamedTransferStateStream("SoftwarePackageTransfer", "PackageID")
{}

CPackageTransferStateStream::CPackageTransferStateStream()
    : CPayloadStateStream("", "PackageTransferFromQRN", ReportCategory::SERVICE)
{}

void CPackageTransferStateStream::StartTransfer(const CFileTransferPackage& package)
{
    RestartTrace();
    m_requestSource = package.GetPkgRequestSource();
    m_destinationFolder = package.GetDestinationFolder();
    m_persistence = package.GetPkgPersistence();
    // Keeps just the local file names, so the package is not needed after this call.
    for (int i = 0; i < package.GetEntryCount(); ++i) {
        m_files.push_back(package.GetEntry(i)->localFilename);
    }
}

void CPackageTransferStateStream::EndTransfer()
{
    if (!IsTraceOpen()) {
        OpenTraceNow();
    }
    m_finished = true;
    CloseTraceNow();
}

void CPackageTransferStateStream::StartFields(CPayloadVisitor& v)
{
    v("RequestSource", m_requestSource);
    v("DestinationFolder", m_destinationFolder);
    v("Persistence", m_persistence);
    v("Files", m_files);
}

void CPackageTransferStateStream::EndFields(CPayloadVisitor& v) { v("Finished", m_finished); }
