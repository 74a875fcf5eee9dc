// UDP port probes for the netplay pages: a port is free when a UDP socket
// binds to it on the wildcard address. A probe binds only (never sends) and
// closes its socket at once; a port found free may still be taken by
// another program before the caller binds it. Launcher thread only.
#pragma once

#include <cstddef>

// 0 when the socket library is ready (always at once on POSIX systems).
int rur_net_startup();
// 1 when a UDP socket can bind the port on 0.0.0.0; 0 for a busy port or
// one outside 1..65535.
int launcher_udp_port_available(int port);
// The first port from `start` up that binds, trying at most `span` ports and
// none above 65535; -1 when none does. A start outside 1..65535 becomes
// 7777, a span below 1 becomes 32.
int launcher_udp_find_free_port(int start, int span);
// Finds the first free port of 7778..7809 and writes "0.0.0.0:<port>" into
// a buffer of at least 16 bytes: 0, or -1.
int launcher_udp_prepare_guest_bind(char *buffer, size_t size);
// The port after the last ':' when it is in 1..65535, else 7777.
int launcher_endpoint_port(const char *text);
// Rewrites the text as "<host>:<port>" (the host part before the last ':',
// at most 63 characters; "0.0.0.0" when empty): 0, or -1 leaving the text
// as it was.
int launcher_endpoint_set_port(char *text, size_t size, int port);
