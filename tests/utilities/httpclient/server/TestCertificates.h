#pragma once

#include <openssl/types.h>

#include <string>

namespace http_test {

// A certificate authority made for the test run, with server certificates issued in memory (EC P-256).
class CTestPki {
public:
    CTestPki();
    ~CTestPki();
    CTestPki(const CTestPki&) = delete;
    CTestPki& operator=(const CTestPki&) = delete;

    // Server contexts (owned by this object): a certificate for "localhost" and 127.0.0.1 from the CA, one from
    // the CA for another name only, and a self-signed one for "localhost" that no one trusts.
    SSL_CTX* TrustedServer() const { return m_trustedServer; }
    SSL_CTX* WrongHostServer() const { return m_wrongHostServer; }
    SSL_CTX* SelfSignedServer() const { return m_selfSignedServer; }
    // A client context that trusts only the test CA. Its verify mode is left at OpenSSL's default (none).
    SSL_CTX* Client() const { return m_client; }
    // The CA certificate in PEM form, for a trust file (SSL_CERT_FILE) of a program under test.
    std::string CaCertificatePem() const;

private:
    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCertificate = nullptr;
    SSL_CTX* m_trustedServer = nullptr;
    SSL_CTX* m_wrongHostServer = nullptr;
    SSL_CTX* m_selfSignedServer = nullptr;
    SSL_CTX* m_client = nullptr;
};

}  // namespace http_test
