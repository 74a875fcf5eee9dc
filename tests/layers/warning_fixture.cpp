// What the build refuses with KVL_WERROR: a source that warns (an unused
// variable, which -Wall reports). With KVL_FIXTURE_CLEAN it does not warn,
// so that a failure of the other form is the warning's alone.
int warning_fixture(int x) {
#ifndef KVL_FIXTURE_CLEAN
  int unused = x * 2;
#endif
  return x + 1;
}
