// Linked into every test program (tests/CMakeLists.txt, kvl_test_code):
// the program and the programs it starts keep off the desktop's D-Bus
// session bus. SDL connects to the session bus as it starts; under a
// display with no bus address libdbus would start one through the X server
// (and keep allocations the leak checker reports), and on a desktop the
// tests would reach the player's own session. An address of a transport
// that does not exist makes every connection fail at once.
#include <cstdlib>

namespace {

[[maybe_unused]] const int s_session_bus_off = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

}  // namespace
