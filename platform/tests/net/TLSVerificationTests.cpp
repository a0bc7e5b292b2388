/*
 * Starts a TLS server on loopback with a freshly made self-signed certificate and checks that the
 * session refuses it with the untrusted-certificate error, no body and no request served. The
 * server accepts on its own thread while the test drives the main run loop until the completion
 * handler has set its flag. The outcome passes between the two through variables under a mutex. At
 * the end the session is cancelled, the server stopped and its thread joined, in that order.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <mutex>

#include "LoopbackServer.h"
#include "support/TemporaryDirectory.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace {

// A self-signed certificate for 127.0.0.1, as a server nobody vouches for presents it.
void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    // Both times are offsets in seconds from now, so the certificate is valid for one hour and
    // expiry can't be the reason for the refusal.
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer equals the subject and the certificate's own key signs it, which makes it
    // self-signed. Signing comes last because the signature covers the fields set above.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    FILE* c = std::fopen(certificatePath.c_str(), "w");
    PEM_write_X509(c, certificate);
    std::fclose(c);
    FILE* k = std::fopen(keyPath.c_str(), "w");
    // No cipher and no passphrase are given, so the key is written unencrypted and the server can
    // load it without a prompt.
    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

TEST(TLSVerification, AnUntrustedPeerIsRefused) {
    testsupport::TemporaryDirectory directory;
    writeSelfSignedCertificate(directory.file("cert.pem"), directory.file("key.pem"));
    httplib::SSLServer server(directory.file("cert.pem").c_str(), directory.file("key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    bool served = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        served = true;
        res.set_content("secret", "text/plain");
    });
    // Binding comes before the thread starts, so the port is known when the address is built
    // below.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    base::RunLoop::main().runUntil([&] { return server.is_running(); }, 10.0);

    auto session = net::URLSession::create();
    std::mutex lock;
    std::optional<base::Error> error;
    bool done = false;
    std::string body;
    auto task = session->dataTask(net::URLRequest(*net::URL::parse("https://127.0.0.1:" + std::to_string(port) + "/")),
                                  [&](const base::Data& data, const auto&, const std::optional<base::Error>& e) {
                                      std::lock_guard<std::mutex> guard(lock);
                                      error = e;
                                      body = data.toString();
                                      done = true;
                                  });
    task->resume();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return done;
    }, 20.0));
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, net::NSURLErrorDomain);
        EXPECT_EQ(error->code, net::NSURLErrorServerCertificateUntrusted);
        EXPECT_TRUE(body.empty());
    }
    session->invalidateAndCancel();
    server.stop();
    thread.join();
    // Read only after the join, when the server's thread no longer runs.
    EXPECT_FALSE(served);
}

}  // namespace
