#pragma once

#include <memory>
#include <string>

namespace norvik::testing
{

// A certificate with its private key, both PEM.
struct PemCredentials
{
    std::string certificate;
    std::string privateKey;
};

// A certificate authority made in memory for one test run (P-256 keys, valid
// from an hour ago for two days). Nothing of it is ever written to the tree.
class TestCertificateAuthority
{
public:
    explicit TestCertificateAuthority(const std::string& commonName);
    ~TestCertificateAuthority();

    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::string& certificatePem() const;

    // A TLS server certificate signed by this authority. subjectAltNames in
    // OpenSSL's form, e.g. "IP:127.0.0.1,DNS:localhost".
    PemCredentials issueServerCertificate(const std::string& subjectAltNames) const;

    // The authority that this test process trusts: made on first use, its
    // certificate written to a temporary file that SSL_CERT_FILE then names, so
    // every TLS client of the process verifies against it and nothing else.
    // The first call must come before any TLS client runs (it sets the
    // environment); the HTTPS test server's constructor makes that call.
    static const TestCertificateAuthority& trustedForThisProcess();

private:
    struct Key;
    std::unique_ptr<Key> key;
    std::string pem;
};

} // namespace norvik::testing
