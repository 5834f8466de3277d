/*
 * Builds X.509 certificates in memory with OpenSSL: first a self-signed authority, then server
 * certificates signed with that authority's key, given out as PEM text. Both kinds pass through
 * makeCertificate, and the checked OpenSSL steps throw std::runtime_error through fail. The
 * process-wide authority is created once, and its certificate is written to a file before
 * SSL_CERT_FILE names it; the file goes again when the process exits normally.
 */
#include "https-server/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace norvik::testing
{

namespace
{
// One deleter for the OpenSSL types held here; the pointer type picks the overload.
// std::unique_ptr doesn't call it for null.
struct Free
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;

[[noreturn]] void fail(const char* what)
{
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof(reason));
    throw std::runtime_error(std::string("test certificate: ") + what + ": " + reason);
}

void check(int result, const char* what)
{
    // RAND_bytes, for one, can report failure as 0 or as -1, so anything below 1 counts.
    if (result <= 0)
        fail(what);
}

KeyPtr newKey()
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("key generation");
    return key;
}

std::string toPem(X509* cert)
{
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert), "certificate PEM");
    char* data = nullptr;
    // The data belongs to the BIO and has no terminating null, so it is copied by size before the
    // BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string toPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

// A certificate for subjectKey named commonName, signed by issuerKey as issuer
// (the certificate itself when issuer is null), with the extensions given as
// (NID, OpenSSL config value) pairs.
CertPtr makeCertificate(const std::string& commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey,
                        std::initializer_list<std::pair<int, const char*>> extensions)
{
    CertPtr cert(X509_new());
    check(X509_set_version(cert.get(), X509_VERSION_3), "version");

    unsigned char serialBytes[16];
    check(RAND_bytes(serialBytes, sizeof(serialBytes)), "serial");
    // With the top bit clear the number fits DER's signed INTEGER in 16 bytes; a first byte of
    // 0xFF becomes 0x7F, where it would otherwise need a 17th byte, a leading zero.
    serialBytes[0] &= 0x7F;
    std::unique_ptr<BIGNUM, Free> serial(BN_bin2bn(serialBytes, sizeof(serialBytes), nullptr));
    if (!serial || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr)
        fail("serial");

    // Seconds from now. The hour in the past lets a peer whose clock runs slightly behind accept
    // the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    check(X509_set_pubkey(cert.get(), subjectKey), "public key");

    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Norvik test run"),
                                     -1, -1, 0),
          "organisation");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
          "common name");
    // A self-signed certificate takes its issuer name from its own subject, so the subject entries
    // must be complete by now.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");

    X509V3_CTX context;
    // The key identifiers are worked out from this context: "hash" from the subject's public key,
    // which must be set already, and "keyid:always" from the signer's own subject key identifier.
    X509V3_set_ctx(&context, signer, cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions)
    {
        std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
        if (!extension)
            fail("extension");
        check(X509_add_ext(cert.get(), extension.get(), -1), "extension");
    }
    // Last, because the signature covers everything set above. X509_sign returns the signature's
    // length, 0 on failure.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        fail("signature");
    return cert;
}
} // namespace

struct TestCertificateAuthority::Key
{
    KeyPtr key;
    CertPtr certificate;
};

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) : key(std::make_unique<Key>())
{
    key->key = newKey();
    key->certificate = makeCertificate(commonName, key->key.get(), nullptr, key->key.get(),
                                       {{NID_basic_constraints, "critical,CA:TRUE"},
                                        {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                        {NID_subject_key_identifier, "hash"}});
    pem = toPem(key->certificate.get());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

const std::string& TestCertificateAuthority::certificatePem() const { return pem; }

// Each call makes a new key pair. Alternative names that OpenSSL can't parse end in the exception
// for "extension".
PemCredentials TestCertificateAuthority::issueServerCertificate(const std::string& subjectAltNames) const
{
    KeyPtr serverKey = newKey();
    CertPtr cert = makeCertificate("Norvik test server", serverKey.get(), key->certificate.get(), key->key.get(),
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_key_identifier, "hash"},
                                    {NID_authority_key_identifier, "keyid:always"},
                                    {NID_subject_alt_name, subjectAltNames.c_str()}});
    return {toPem(cert.get()), toPem(serverKey.get())};
}

namespace
{
// Removes the process's trust file when the process ends.
struct TrustFile
{
    std::filesystem::path path;
    ~TrustFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};
} // namespace

const TestCertificateAuthority& TestCertificateAuthority::trustedForThisProcess()
{
    static TestCertificateAuthority authority("Norvik test run CA");
    static TrustFile file = []
    {
        // The process id keeps test processes running side by side from sharing a file.
        const auto path =
            std::filesystem::temp_directory_path() / ("norvik-test-ca-" + std::to_string(::getpid()) + ".pem");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << authority.certificatePem();
        ::setenv("SSL_CERT_FILE", path.c_str(), 1);
        // Built directly in the static variable, without a temporary whose destructor would delete
        // the file just written.
        return TrustFile{path};
    }();
    return authority;
}

} // namespace norvik::testing
