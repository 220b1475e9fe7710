// The Settings sheet's logic: the frequency threshold's texts and range,
// and the server test against scripted peers made here (one that answers,
// one that wants a proof), a port nobody listens on, and an empty host
// (never tried).
#include "hcsetlogic.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../../../loopback_port.h"
#include "../../../scratch_dir.h"
#include "../../../support/tls_pair.h"
#include "hc_tls.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

TEST(SettingsThreshold, TextsAndRange) {
  const struct {
    const char *stored;
    double shown;
  } reads[] = {{"abc", 0.0}, {"0.0", 0.0}, {"5.000000", 5.0}, {"12.5xyz", 12.5}, {"", 0.0}, {"  7", 7.0}};
  for (const auto &r : reads)
    EXPECT_EQ(hc_ParseThreshold(r.stored), r.shown) << r.stored;
  EXPECT_EQ(hc_ParseThreshold(nullptr), 0.0);
  const struct {
    double value;
    const char *text;
    int accepted;
  } writes[] = {{5, "5.000000", 1}, {0, "0.000000", 1}, {100, "100.000000", 1}, {101, "101.000000", 0},
                {-0.5, "-0.500000", 0}, {99.99, "99.990000", 1}};
  for (const auto &w : writes) {
    EXPECT_EQ(hc_FormatThreshold(w.value), w.text);
    EXPECT_EQ(hc_ThresholdAccepted(w.value), w.accepted) << w.value;
  }
  EXPECT_EQ(hc_ThresholdAccepted(std::nan("")), 0);
}

namespace {

// A peer on a loopback port that accepts one connection and answers each
// line with the reply its first word is given (else "500 what?"); it
// keeps the lines it was sent.
struct SlPeer {
  std::map<std::string, std::string> replies;
  std::vector<std::string> heard;
  int fd = -1, port = 0;
  std::thread thread;
  SlPeer(const char *command, const char *reply) : replies{{command, reply}} {
    fd = test_bind_loopback(&port, 1);
    thread = std::thread([this] {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0)
        return;
      std::string line;
      char ch;
      while (::recv(c, &ch, 1, 0) == 1) {
        if (ch != '\n') {
          if (ch != '\r')
            line += ch;
          continue;
        }
        heard.push_back(line);
        auto it = replies.find(line.substr(0, line.find(' ')));
        std::string out = (it == replies.end() ? std::string("500 what?") : it->second) + "\r\n";
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        line.clear();
      }
      ::close(c);
    });
  }
  ~SlPeer() {
    thread.join();
    ::close(fd);
  }
};

} // namespace

// Test Server logs in as a task's run would: a server that answers the
// version is reached; one that wants a proof we cannot give refuses, and
// its words are the reason; a port nobody listens on, an empty host.
TEST(SettingsServer, TestServerLogsInAsATaskWould) {
  std::string reason = "stale";
  {
    SlPeer open_one("VERS", "200 1 1");
    EXPECT_EQ(hc_TestServer(std::to_string(open_one.port).c_str(), "127.0.0.1", "", &reason), 1);
    EXPECT_EQ(reason, "");
  }
  {
    SlPeer guarded("VERS", "530 authenticate first");
    EXPECT_EQ(hc_TestServer(std::to_string(guarded.port).c_str(), "127.0.0.1", nullptr, &reason), 0);
    EXPECT_EQ(reason, "530 authenticate first");
  }
  {
    // A token file that does not exist: refused here, nothing is sent.
    SlPeer guarded("VERS", "200 1 1");
    EXPECT_EQ(hc_TestServer(std::to_string(guarded.port).c_str(), "127.0.0.1", "/nonexistent/hc.token", &reason), 0);
    EXPECT_NE(reason.find("/nonexistent/hc.token"), std::string::npos) << reason;
  }
  const std::string dead = std::to_string(test_free_loopback_port());
  EXPECT_EQ(hc_TestServer(dead.c_str(), "127.0.0.1", "", &reason), 0);
  EXPECT_NE(reason.find("no connection to 127.0.0.1 port " + dead), std::string::npos) << reason;
  EXPECT_EQ(hc_TestServer("9860", "", "", &reason), 0);
  EXPECT_EQ(hc_TestServer("9860", nullptr, "", nullptr), 0);
}

namespace {

// A TLS peer on a loopback port that takes one connection into a session
// under the server's certificate and answers "VERS" with "200 1 1"; it
// keeps the lines it was sent.
struct SlTlsPeer {
  std::vector<std::string> heard;
  int fd = -1, port = 0;
  std::thread thread;
  explicit SlTlsPeer(HcTlsServer *tls) {
    fd = test_bind_loopback(&port, 1);
    thread = std::thread([this, tls] {
      ClientSocket record{};
      record.socket = ::accept(fd, nullptr, nullptr);
      std::string why;
      if (record.socket < 0 || tls_server_accept(tls, &record, 10000, why) != 0) {
        if (record.socket >= 0)
          socket_close(&record);
        return;
      }
      std::string line;
      int c = 0;
      while (socket_read_char(&record, &c) == 0) {
        if (c == '\r')
          continue;
        if (c != '\n') {
          line.push_back(static_cast<char>(c));
          continue;
        }
        heard.push_back(line);
        const char *out = line.rfind("VERS", 0) == 0 ? "200 1 1\r\n" : "500 what?\r\n";
        socket_write(&record, out, static_cast<long>(strlen(out)));
        line.clear();
      }
      socket_close(&record);
    });
  }
  // The lines heard, once the connection has ended.
  std::vector<std::string> finish() {
    if (thread.joinable())
      thread.join();
    return heard;
  }
  ~SlTlsPeer() {
    finish();
    ::close(fd);
  }
};

} // namespace

// Test Server over an encrypted session: a server that shows another
// certificate than the one named is refused before anything is said, and
// the reason says the certificate was not the one; the right one is
// reached and hears the version.
TEST(SettingsServer, TestServerNamesACertificateThatIsNotTheServers) {
  ScratchDir scratch("setlogic_tls_");
  ASSERT_TRUE(scratch.ok());
  const test_support::TlsPair real = test_support::tls_make_pair(scratch.path() + "/server");
  const test_support::TlsPair other = test_support::tls_make_pair(scratch.path() + "/other");
  ASSERT_FALSE(real.fingerprint.empty());
  ASSERT_FALSE(other.fingerprint.empty());
  std::string why;
  HcTlsServer *tls = tls_server_load(real.certFile.c_str(), real.keyFile.c_str(), why);
  ASSERT_NE(tls, nullptr) << why;
  for (bool wrong : {true, false}) {
    SCOPED_TRACE(wrong);
    SlTlsPeer peer(tls);
    std::string reason;
    const int ok = hc_TestServer(std::to_string(peer.port).c_str(), "127.0.0.1", "", &reason, nullptr,
                                 (wrong ? other : real).fingerprint.c_str());
    EXPECT_EQ(ok, wrong ? 0 : 1) << reason;
    if (wrong) {
      EXPECT_NE(reason.find("certificate is not the one named"), std::string::npos) << reason;
    } else {
      EXPECT_EQ(reason, "");
    }
    EXPECT_EQ(peer.finish(), wrong ? std::vector<std::string>{} : std::vector<std::string>{"VERS 1 1"});
  }
  // Named by its file as well.
  {
    SlTlsPeer peer(tls);
    std::string reason;
    EXPECT_EQ(hc_TestServer(std::to_string(peer.port).c_str(), "127.0.0.1", "", &reason, other.certFile.c_str()), 0);
    EXPECT_NE(reason.find(other.certFile), std::string::npos) << reason;
  }
  tls_server_free(tls);
  EXPECT_TRUE(scratch.Remove());
}
