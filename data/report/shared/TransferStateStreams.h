#pragma once

#include "data/report/shared/PayloadStateStream.h"

class CFileTransferPackage;

// The streams that follow files and packages coming from the store.

// One named transfer that ends finished, with or without success; the two types name the text differently.
class CNamedTransferStateStream : public CPayloadStateStream {
public:
    void StartTransfer(const std::string& name);
    void EndTransfer(bool success);

protected:
    CNamedTransferStateStream(const std::string& type, const char* nameKey);
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    const char* m_nameKey;
    std::string m_name;
    bool m_success = false;
    bool m_finished = false;
};

class CFileTransferStateStream : public CNamedTransferStateStream {
public:
    CFileTransferStateStream();
};

class CSoftwarePackageTransferStateStream : public CNamedTransferStateStream {
public:
    CSoftwarePackageTransferStateStream();
};

class CPackageTransferStateStream : public CPayloadStateStream {
public:
    CPackageTransferStateStream();
    void StartTransfer(const CFileTransferPackage& package);
    void EndTransfer();

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    std::string m_requestSource;
    std::string m_destinationFolder;
    int32_t m_persistence = 0;
    std::vector<std::string> m_files;
    bool m_finished = false;
};
