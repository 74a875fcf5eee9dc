// The content-variant registry: builtin and declared rows, clearing, save
// roots per profile, the last-selection file, and preparing refusals (a save
// root that does not fit is refused, not cut).
#include <gtest/gtest.h>

#include <cstring>

#include "mods/content_variant.h"
#include "mods/mod_runtime.h"
#include "services/save_slots.h"
#include "support/test_files.h"

namespace {

SnesDeclaredVariant declared(const char *id, const char *ns = "") {
  SnesDeclaredVariant d;
  memset(&d, 0, sizeof d);
  snprintf(d.id, sizeof d.id, "%s", id);
  snprintf(d.save_namespace, sizeof d.save_namespace, "%s", ns);
  snprintf(d.module, sizeof d.module, "m");
  return d;
}

class Variants : public testing::Test {
 protected:
  void SetUp() override { testing::internal::CaptureStderr(); }
  void TearDown() override {
    err_ = testing::internal::GetCapturedStderr();
    snes_variant_clear_declared();
    RtlSetSaveRoot(nullptr);
  }
  std::string err_;
};

TEST_F(Variants, DeclaredRowsFollowTheirRules) {
  SnesDeclaredVariant d = declared("alt");
  d.boot.poke_count = 12;
  const SnesVariant *v = snes_variant_register_declared(&d);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->boot.poke_count, 8u);
  EXPECT_STREQ(v->display_name, "alt");
  EXPECT_STREQ(v->save_namespace, "alt");
  EXPECT_STREQ(v->selector_group, "default");
  EXPECT_STREQ(v->status, "not yet checked");
  EXPECT_EQ(snes_variant_active(), nullptr);  // declaring never activates
  snprintf(d.display_name, sizeof d.display_name, "Again");
  EXPECT_EQ(snes_variant_register_declared(&d), v);  // overwritten in place
  EXPECT_EQ(snes_variant_count(), 1u);
  EXPECT_STREQ(v->display_name, "Again");
  for (uint32_t i = 1; i < kVariantMax; i++) {
    const std::string id = "v" + std::to_string(i);
    SnesDeclaredVariant more = declared(id.c_str());
    ASSERT_NE(snes_variant_register_declared(&more), nullptr);
  }
  SnesDeclaredVariant full = declared("full");
  EXPECT_EQ(snes_variant_register_declared(&full), nullptr);
  snes_variant_clear_declared();
  EXPECT_EQ(snes_variant_count(), 0u);
  EXPECT_EQ(snes_variant_active(), nullptr);
  err_ = testing::internal::GetCapturedStderr();
  EXPECT_NE(err_.find("[variant] registry full (32); 'full' dropped\n"), std::string::npos) << err_;
  testing::internal::CaptureStderr();
}

TEST_F(Variants, SaveRootsByProfile) {
  SnesDeclaredVariant d = declared("alt");
  const SnesVariant *v = snes_variant_register_declared(&d);
  SnesVariant builtin = {};
  snprintf(builtin.save_namespace, sizeof builtin.save_namespace, "alt");
  builtin.builtin = 1;
  struct Case {
    const SnesVariant *variant;
    int profile;
    const char *base;
    const char *root;
  };
  for (const Case &c : std::vector<Case>{{&builtin, 1, "saves", "saves"},
                                         {&builtin, 2, "saves", "saves/variants/alt/p2"},
                                         {v, 0, "saves", "saves/variants/alt/p1"},
                                         {v, 7, nullptr, "saves/variants/alt/p3"},
                                         {nullptr, 3, "", "saves"}}) {
    char out[128];
    snes_variant_save_root(c.variant, c.profile, c.base, out, sizeof out);
    EXPECT_STREQ(out, c.root) << c.profile;
  }
}

TEST_F(Variants, LastSelectionFile) {
  TempDir dir("variant");
  SnesDeclaredVariant d = declared("alt");
  const SnesVariant *v = snes_variant_register_declared(&d);
  ASSERT_EQ(snes_variant_store_last_selection(dir.path.c_str(), v, 9), 1);
  EXPECT_EQ(read_text_file(dir.path + "/variants/last-selection.txt"), "alt\n9\n");
  char id[64] = "";
  int profile = 0;
  EXPECT_EQ(snes_variant_load_last_selection(dir.path.c_str(), id, sizeof id, &profile), 1);
  EXPECT_STREQ(id, "alt");
  EXPECT_EQ(profile, 1);  // 9 is out of range
  for (const char *text : {"alt\r\n2\n", "gone\n3\n", "\n", "alt"}) {
    write_text_file(dir.path + "/variants/last-selection.txt", text);
    profile = 0;
    const int got = snes_variant_load_last_selection(dir.path.c_str(), id, sizeof id, &profile);
    EXPECT_EQ(got, std::string(text).rfind("alt", 0) == 0 ? 1 : 0) << text;
    if (std::string(text) == "alt\r\n2\n") {
      EXPECT_EQ(profile, 2);
    }
  }
}

TEST_F(Variants, PrepareRefusals) {
  uint8_t *image = nullptr;
  size_t length = 0;
  int owned = 0;
  char error[160];
  EXPECT_EQ(snes_variant_prepare(nullptr, 1, nullptr, 0, &image, &length, &owned, error, sizeof error), 0);
  EXPECT_STREQ(error, "invalid variant request");
  EXPECT_EQ(snes_variant_prepare("none", 1, nullptr, 0, &image, &length, &owned, error, sizeof error), 0);
  EXPECT_STREQ(error, "unknown variant");
  const SnesVariant *builtin = snes_variant_register_builtin("title.main", nullptr, nullptr, nullptr, 0, 0, 0, 0);
  if (builtin) {  // builtin rows live for the process: only the first test run adds it
    EXPECT_EQ(snes_variant_active(), builtin);
    EXPECT_STREQ(builtin->module, "main");
  }
  EXPECT_EQ(snes_variant_prepare("title.main", 1, nullptr, 0, &image, &length, &owned, error, sizeof error), 0);
  EXPECT_STREQ(error, "no launched ROM");
  // A base root that leaves no room for the variant's directory.
  const std::string base(90, 's');
  ASSERT_EQ(RtlSetSaveRoot(base.c_str()), 1);
  uint8_t rom[16] = {};
  EXPECT_EQ(snes_variant_prepare("title.main", 2, rom, sizeof rom, &image, &length, &owned, error, sizeof error), 0);
  EXPECT_STREQ(error, "variant save root is too long");
  EXPECT_STREQ(RtlSaveRoot(), base.c_str());
  // Clearing keeps the builtin row active.
  SnesDeclaredVariant d = declared("alt");
  snes_variant_register_declared(&d);
  snes_variant_clear_declared();
  EXPECT_EQ(snes_variant_count(), 1u);
  EXPECT_STREQ(snes_variant_active()->id, "title.main");
}

}  // namespace
