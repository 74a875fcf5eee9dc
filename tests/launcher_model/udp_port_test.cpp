// UDP port probes and endpoint texts. Probes bind only; the test holds its
// ports with sockets of its own on the loopback address and never sends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/online/launcher_udp_port.h"

namespace {

// A UDP socket bound on 127.0.0.1 to a port the system picks (port 0 asks
// for any free one): the port, with the socket held until the end of scope.
struct HeldPort {
  HeldPort() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0) port = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  int port = 0;
};

TEST(UdpPort, AHeldPortIsTakenAndAReleasedOneFree) {
  EXPECT_EQ(rur_net_startup(), 0);
  int released;
  {
    HeldPort held;
    ASSERT_GT(held.port, 0) << strerror(errno);
    released = held.port;
    // Held on loopback, the port cannot be bound on every address.
    EXPECT_EQ(launcher_udp_port_available(held.port), 0);
    // The search skips it (the next port may be taken by someone else, so
    // only the skip is asserted).
    EXPECT_NE(launcher_udp_find_free_port(held.port, 1), held.port);
    EXPECT_EQ(launcher_udp_find_free_port(held.port, 1), -1);
  }
  // Closed, the port binds again (system-picked ports are not reused at once
  // by other programs, and the probe sets no address reuse of its own).
  EXPECT_EQ(launcher_udp_port_available(released), 1);
  EXPECT_EQ(launcher_udp_find_free_port(released, 1), released);
  for (int bad : {0, -1, 65536}) EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
}

// Holds a given port on 127.0.0.1 when it can (one another program holds
// is busy for the probe too).
struct HeldAt {
  explicit HeldAt(int port) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (fd >= 0) bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  }
  ~HeldAt() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

TEST(UdpPort, TheSearchStaysInsideItsRange) {
  {
    // 65530..65535 held: nothing past 65535 is tried (port 65536 would
    // wrap to 0, which always binds).
    HeldAt a(65530), b(65531), c(65532), d(65533), e(65534), f(65535);
    EXPECT_EQ(launcher_udp_find_free_port(65530, 32), -1);
  }
  {
    // A start outside the port range becomes 7777.
    HeldAt p(7777);
    for (int start : {0, -5, 70000}) EXPECT_EQ(launcher_udp_find_free_port(start, 1), -1) << start;
  }
  // A span below 1 becomes 32: past a held port the search goes on.
  HeldPort held;
  ASSERT_GT(held.port, 0);
  if (held.port <= 65535 - 32) {
    const int p = launcher_udp_find_free_port(held.port, 0);
    EXPECT_GT(p, held.port);
    EXPECT_LT(p, held.port + 32);
  }
}

TEST(UdpPort, TheGuestBindText) {
  char small[15];
  EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
  EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
  char buf[32];
  if (launcher_udp_prepare_guest_bind(buf, sizeof buf) == 0) {
    ASSERT_EQ(strncmp(buf, "0.0.0.0:", 8), 0) << buf;
    const int port = atoi(buf + 8);
    EXPECT_GE(port, 7778);
    EXPECT_LE(port, 7809);
  }
}

TEST(UdpPort, EndpointPorts) {
  struct Case {
    const char *text;
    int port;
  } cases[] = {{nullptr, 7777},          {"", 7777},          {"host", 7777},   {"host:", 7777},
               {"host:9000", 9000},      {"[::1]:9000", 9000}, {"h:0", 7777},    {"h:65536", 7777},
               {"h:65535", 65535},       {"h:81x", 81},       {"1.2.3.4:1", 1}};
  for (const Case &c : cases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");
}

TEST(UdpPort, RewritingAnEndpointsPort) {
  struct Case {
    const char *text;
    size_t size;
    int port;
    int result;
    const char *after;
  } cases[] = {
      {":7777", 32, 9000, 0, "0.0.0.0:9000"},
      {"192.168.1.5", 32, 7000, 0, "192.168.1.5:7000"},
      {"lobby.example:1234", 32, 4321, 0, "lobby.example:4321"},
      {"[::1]:5", 32, 6, 0, "[::1]:6"},
      {"abc:1", 32, 0, -1, "abc:1"},
      {"abc:1", 32, 65536, -1, "abc:1"},
      {"abc", 3, 80, -1, "ab"},
      {"abcdef:1", 9, 12345, -1, "abcdef:1"},  // does not fit: the text is kept
  };
  for (const Case &c : cases) {
    char text[64] = {};
    snprintf(text, c.size < sizeof text ? c.size : sizeof text, "%s", c.text);
    EXPECT_EQ(launcher_endpoint_set_port(text, c.size, c.port), c.result) << c.text;
    EXPECT_STREQ(text, c.after) << c.text;
  }
  // The host part keeps at most 63 characters.
  char big[128];
  snprintf(big, sizeof big, "%s:1", std::string(70, 'h').c_str());
  ASSERT_EQ(launcher_endpoint_set_port(big, sizeof big, 2), 0);
  EXPECT_EQ(std::string(big), std::string(63, 'h') + ":2");
  EXPECT_EQ(launcher_endpoint_set_port(nullptr, 32, 2), -1);
}

}  // namespace
