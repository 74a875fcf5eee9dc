// UDP port probes over POSIX sockets. A probe socket never sets
// SO_REUSEADDR, so a port another socket holds always reads as busy.
#include "launcher/online/launcher_udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_net_started = false;  // launcher thread only

}  // namespace

int rur_net_startup() {
  g_net_started = true;  // POSIX sockets need no start-up
  return 0;
}

int launcher_udp_port_available(int port) {
  rur_net_startup();
  if (port < 1 || port > 65535) return 0;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;  // counts as busy
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons((uint16_t)port);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
  close(fd);
  return bound ? 1 : 0;
}

int launcher_udp_find_free_port(int start, int span) {
  rur_net_startup();
  if (start < 1 || start > 65535) start = 7777;
  if (span < 1) span = 32;
  for (long port = start; port < (long)start + span && port <= 65535; port++)
    if (launcher_udp_port_available((int)port)) return (int)port;
  return -1;
}

int launcher_udp_prepare_guest_bind(char *buffer, size_t size) {
  rur_net_startup();
  const int port = launcher_udp_find_free_port(7778, 32);
  if (port < 0 || !buffer || size < 16) return -1;
  const int n = snprintf(buffer, size, "0.0.0.0:%d", port);
  return n > 0 && (size_t)n < size ? 0 : -1;
}

int launcher_endpoint_port(const char *text) {
  if (!text || !*text) return 7777;
  const char *colon = strrchr(text, ':');
  if (!colon || !colon[1]) return 7777;
  const int port = atoi(colon + 1);
  return port >= 1 && port <= 65535 ? port : 7777;
}

int launcher_endpoint_set_port(char *text, size_t size, int port) {
  if (!text || size < 4 || port < 1 || port > 65535) return -1;
  // The host part is copied out first: the rewrite works on a copy, so a
  // result that does not fit leaves the text as it was.
  char host[64];
  const char *colon = strrchr(text, ':');
  const size_t len = colon ? (size_t)(colon - text) : strlen(text);
  snprintf(host, sizeof host, "%.*s", (int)(len < 63 ? len : 63), text);
  if (!host[0]) snprintf(host, sizeof host, "0.0.0.0");
  char out[80];
  const int n = snprintf(out, sizeof out, "%s:%d", host, port);
  if (n < 0 || (size_t)n >= size) return -1;
  memcpy(text, out, (size_t)n + 1);
  return 0;
}
