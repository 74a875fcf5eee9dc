// Text from outside (file names, keys, cached paths) as a terminal line may
// show it: valid UTF-8 stays as it is, control bytes, DEL and bytes that are
// no UTF-8 become \xNN escapes, so a binary file's bytes cannot drive the
// terminal or garble the line.
#pragma once

#include <cstddef>
#include <string>

std::string printable(const std::string &text);

// The longest start of the text of at most max_bytes bytes that ends on a
// character boundary (a cut never leaves half a UTF-8 character).
size_t utf8_cut_length(const char *text, size_t max_bytes);
