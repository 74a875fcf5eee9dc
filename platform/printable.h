// Text from outside (file names, keys, cached paths) as a terminal line may
// show it: valid UTF-8 stays as it is, control bytes, DEL and bytes that are
// no UTF-8 become \xNN escapes, so a binary file's bytes cannot drive the
// terminal or garble the line.
#pragma once

#include <string>

std::string printable(const std::string &text);
