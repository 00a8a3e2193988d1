#include "utilities/httpclient/server/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace http_test {

namespace {

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// issuer null: self-signed. altNames null: a CA certificate.
X509* MakeCertificate(EVP_PKEY* key, const char* commonName, const char* altNames, X509* issuer, EVP_PKEY* issuerKey)
{
    static long serial = 1;
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    if (altNames) {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(certificate, signer, NID_subject_alt_name, altNames);
    } else {
        AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

SSL_CTX* ServerContext(X509* certificate, EVP_PKEY* key)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    return context;
}

SSL_CTX* IssuedServerContext(EVP_PKEY* caKey, X509* ca, const char* commonName, const char* altNames)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = MakeCertificate(key, commonName, altNames, ca, caKey);
    SSL_CTX* context = ServerContext(certificate, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

}  // namespace

CTestPki::CTestPki()
{
    m_caKey = EVP_EC_gen("P-256");
    m_caCertificate = MakeCertificate(m_caKey, "Test Root", nullptr, nullptr, nullptr);
    m_trustedServer = IssuedServerContext(m_caKey, m_caCertificate, "localhost", "DNS:localhost,IP:127.0.0.1");
    m_wrongHostServer = IssuedServerContext(m_caKey, m_caCertificate, "other.example", "DNS:other.example");

    EVP_PKEY* selfKey = EVP_EC_gen("P-256");
    X509* selfCertificate = MakeCertificate(selfKey, "localhost", "DNS:localhost", nullptr, nullptr);
    m_selfSignedServer = ServerContext(selfCertificate, selfKey);
    X509_free(selfCertificate);
    EVP_PKEY_free(selfKey);

    m_client = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(m_client), m_caCertificate);
}

CTestPki::~CTestPki()
{
    SSL_CTX_free(m_client);
    SSL_CTX_free(m_selfSignedServer);
    SSL_CTX_free(m_wrongHostServer);
    SSL_CTX_free(m_trustedServer);
    X509_free(m_caCertificate);
    EVP_PKEY_free(m_caKey);
}

std::string CTestPki::CaCertificatePem() const
{
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, m_caCertificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(memory);
    return pem;
}

}  // namespace http_test
