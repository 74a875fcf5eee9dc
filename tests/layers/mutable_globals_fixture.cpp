// One of each kind of global that tools/mutable_globals.sh must count (each
// named counted_*) and of those it must pass over (each named skipped_*). The
// test compiles this file to an object and holds the lister's output to the
// counted_* names.
#include <string>

int counted_data = 1;                       // .data
int counted_bss;                            // .bss
int *counted_pointer = &counted_data;       // .data.rel (position-independent) or .data
thread_local int counted_thread_bss;        // .tbss
thread_local int counted_thread_data = 2;   // .tdata
inline int counted_inline = 3;              // unique symbol, .data.<name>
inline int counted_inline_bss;              // unique symbol, .bss.<name>
inline thread_local int counted_inline_thread;  // unique symbol, .tbss.<name>
int skipped_next();
inline int counted_inline_dynamic = skipped_next();  // and its guard variable _ZGV..., skipped
struct CountedHolder {
  static inline int counted_member = 4;     // unique symbol, mangled
};
inline int &counted_function_static() {     // the function's static: a unique symbol
  static int n = 5;
  return n;
}

extern const int skipped_rodata = 6;        // .rodata
extern int *const skipped_relro;
int *const skipped_relro = &counted_data;   // .data.rel.ro (position-independent) or .rodata
inline constexpr int skipped_inline_constexpr = 7;
static int skipped_file_static = 8;         // internal linkage
namespace {
int skipped_unnamed = 9;
}

int skipped_next() {
  static int skipped_local_static;          // internal linkage
  return ++skipped_local_static;
}

// Uses every variable (an inline variable is only emitted where used) and
// needs an exception landing pad (DW.ref.__gxx_personality_v0, skipped).
int skipped_use() {
  std::string text(20, 'x');
  int sum = counted_bss + *counted_pointer + counted_thread_bss + counted_thread_data + counted_inline +
            counted_inline_bss + counted_inline_thread + counted_inline_dynamic + CountedHolder::counted_member +
            counted_function_static() + skipped_rodata + *skipped_relro + skipped_inline_constexpr +
            skipped_file_static + skipped_unnamed;
  try {
    text += std::to_string(sum);
  } catch (...) {
    return -1;
  }
  return (int)text.size();
}
