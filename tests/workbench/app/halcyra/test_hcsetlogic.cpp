// The Settings sheet's logic: the frequency threshold's texts and range,
// and the server test against a loopback listener made here (answered),
// a port nobody listens on, and an empty host (never tried).
#include "hcsetlogic.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <string>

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

// A listening socket on the loopback address, port chosen by the system.
struct SlListener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  SlListener() {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~SlListener() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

TEST(SettingsServer, LoopbackListenerAnswers) {
  SlListener open_one;
  ASSERT_GT(open_one.port, 0);
  int closed_port = 0;
  {
    SlListener gone;
    closed_port = gone.port;
  }
  const std::string live = std::to_string(open_one.port), dead = std::to_string(closed_port);
  const struct {
    const char *service, *host;
    int answered;
  } cases[] = {
      {live.c_str(), "127.0.0.1", 1}, {live.c_str(), "", 0},         {live.c_str(), nullptr, 0},
      {dead.c_str(), "127.0.0.1", 0}, {"0", "127.0.0.1", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hc_TestServer(c.service, c.host), c.answered) << c.service << " " << (c.host ? c.host : "(null)");
}
