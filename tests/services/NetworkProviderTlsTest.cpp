// https to a loopback server with a self-signed certificate: signs in when that certificate is
// trusted, and refuses the connection when only the system's authorities are.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "services/NetworkProvider.h"
#include "services/Platform.h"

namespace services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A throwaway certificate for 127.0.0.1 (valid 2000 to 2126) and its key, made for this test only
// with `openssl ca -selfsign`; it guards nothing.
const char kCert[] = R"(-----BEGIN CERTIFICATE-----
MIIBXTCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w
LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEyNjAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM
CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABPS2WoFqZo6kTz0c
r3AxBMGDfljuAUwvfG7L8DpV3q0FIupHhByB5EQNWlD2ze4ZEQY+fSKtGIRRTgh0
7xY1J8ujQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV
HQ4EFgQUgKNpuCYj8N9nO/Uqg6TAapsqZLYwCgYIKoZIzj0EAwIDSQAwRgIhAJB8
tftATW/gpoCpJaRk8pn+cLPbimK02q5gdyziKMdWAiEAq9Ucm6pYjT/F+xwN269j
N65xdcW9CYYuB+/Rk1FMUkg=
-----END CERTIFICATE-----
)";
const char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg6cbfUEz7dD7n/ano
lP6NCN5F+8GOATuP6PeSVFRxds2hRANCAAT0tlqBamaOpE89HK9wMQTBg35Y7gFM
L3xuy/A6Vd6tBSLqR4QcgeREDVpQ9s3uGREGPn0irRiEUU4IdO8WNSfL
-----END PRIVATE KEY-----
)";

class NetworkProviderTlsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!httpsSupported()) GTEST_SKIP() << "this build's HTTP library has no TLS";
    Platform::get().reset();
    std::string tmpl = (fs::temp_directory_path() / "gobble-tls-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(writeFileAtomically(dir_ + "/cert.pem", kCert, 0600));
    ASSERT_TRUE(writeFileAtomically(dir_ + "/key.pem", kKey, 0600));
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    server_ = std::make_unique<httplib::SSLServer>((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str());
#endif
    ASSERT_TRUE(server_ && server_->is_valid());
    server_->Post("/v1/sessions/device", [this](const httplib::Request&, httplib::Response& res) {
      ++signIns_;
      res.set_content(R"({"playerId":"T1","token":"secret","name":"Tls"})", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(2ms);
  }
  void TearDown() override {
    Platform::get().reset();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::optional<bool> signInWith(const std::string& caFile) {
    NetworkConfig c;
    c.url = "https://127.0.0.1:" + std::to_string(port_);
    c.dataDir = dir_ + "/data";
    c.caCertFile = caFile;
    Platform::get().setProvider(std::make_unique<NetworkProvider>(c));
    Platform::get().activate();
    std::optional<bool> got;
    Platform::get().authenticate([&](bool ok) { got = ok; });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!got && std::chrono::steady_clock::now() < end) {
      Platform::get().pump();
      std::this_thread::sleep_for(2ms);
    }
    return got;
  }

  std::string dir_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> signIns_{0};
};

TEST_F(NetworkProviderTlsTest, SignsInOverHttpsWithATrustedCertificate) {
  EXPECT_EQ(signInWith(dir_ + "/cert.pem"), true);
  EXPECT_EQ(Platform::get().localUser().id, "T1");
  EXPECT_EQ(signIns_.load(), 1);
}

TEST_F(NetworkProviderTlsTest, RefusesACertificateNobodyVouchesFor) {
  EXPECT_EQ(signInWith(""), false);
  EXPECT_EQ(signIns_.load(), 0) << "nothing was sent over the unverified connection";
}

}  // namespace
}  // namespace services
