// HTTPS: the client checks the server's certificate and host name.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/http/http_client.h"
#include "tests/platform/http/scripted_http_server.h"

namespace tessellon {
namespace {

// A self-signed certificate for the address 127.0.0.1, made in memory for the test.
struct SelfSignedCertificate {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;

    SelfSignedCertificate() {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        // The number counts from zero, so 2 means X.509 v3, the version that may carry the
        // extensions added below.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one minute ago to 24 hours ahead, so the handshake never meets a certificate
        // that is not valid yet.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equals subject, and the signature below uses the certificate's own key: that
        // makes it self-signed.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // The alternative name lists only the IP address, so a client asking for "localhost" finds
        // no match. CA:TRUE lets the same certificate serve as the authority in the client's CA
        // file.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            // X509_add_ext stores a copy, so the extension made here is still ours to free; -1
            // appends it.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers all the fields and extensions set above.
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedCertificate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    void WritePem(const std::filesystem::path& file) const {
        FILE* out = std::fopen(file.c_str(), "w");
        PEM_write_X509(out, certificate);
        std::fclose(out);
    }
};

class HttpsTest : public ::testing::Test {
protected:
    // The process id in the file name keeps test processes running side by side from overwriting
    // each other's CA file.
    HttpsTest()
        : caFile(std::filesystem::temp_directory_path() /
                 ("tessellon-test-ca-" + std::to_string(::getpid()) + ".pem")),
          server(certificate.certificate, certificate.key) {
        certificate.WritePem(caFile);
        server.set_keep_alive_max_count(1);
        server.Post("/versionsupported", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"supported":true})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        // The port is bound before the thread starts, so it is known here; the wait below keeps a
        // test from connecting, or the destructor from stopping, before the server runs.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return; without it join() would wait forever.
    ~HttpsTest() override {
        server.stop();
        thread.join();
        std::filesystem::remove(caFile);
    }

    // The scene and its client end with this call, so callers read the result from the returned
    // request alone.
    HttpRequest PostWith(HttpClientOptions options, const std::string& host) {
        Scene scene;
        HttpClient& client = scene.AddSystem<HttpClient>(scene, options);
        HttpRequest request =
            client.PostForm("https://" + host + ":" + std::to_string(port) + "/versionsupported",
                            {{"version", "0.2.40"}}, 10);
        // Frames are run until the request is done; the wall-clock limit ends the loop even if it
        // never finishes.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!request.isDone() && std::chrono::steady_clock::now() < limit) {
            scene.Frame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return request;
    }

    // Members are built in this order: the server's constructor needs the finished certificate and
    // key.
    SelfSignedCertificate certificate;
    std::filesystem::path caFile;
    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
};

TEST_F(HttpsTest, TrustedCertificateForTheAddressIsAccepted) {
    HttpRequest request = PostWith({caFile.string()}, "127.0.0.1");
    EXPECT_EQ(request.result(), HttpResult::Success) << request.error();
    EXPECT_EQ(request.text(), R"({"supported":true})");
}

TEST_F(HttpsTest, UntrustedCertificateIsANetworkError) {
    // With default options the client is not given the CA file, so nothing vouches for the
    // self-signed certificate.
    HttpRequest request = PostWith({}, "127.0.0.1");
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    EXPECT_NE(request.error().find("certificate"), std::string::npos) << request.error();
    EXPECT_EQ(request.text(), "");
}

TEST_F(HttpsTest, CertificateForAnotherHostNameIsANetworkError) {
    // The CA file is the same as in the accepted case, so only the host name differs. Looking for
    // "certificate" in the error tells this failure from a refused connection.
    HttpRequest request = PostWith({caFile.string()}, "localhost");
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    EXPECT_NE(request.error().find("certificate"), std::string::npos) << request.error();
}

}  // namespace
}  // namespace tessellon
