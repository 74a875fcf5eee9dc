// Shader preset files as outside input, read without OpenGL: the pass count
// bounds, the key table, the look-up texture limit, paths held inside the
// preset's directory, includes with their nesting bound and parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/gl_api.h"
#include "host/shader_preset.h"
#include "support/test_files.h"

namespace {

// Writes small preset and shader files to a temporary directory, runs the host's preset code over
// them, and compares the resulting GlslShader fields and the text sent to stderr. Put creates a
// file and returns its full path, which goes on to Parse or straight to GlslShader_ReadShaderFile.
// Parsing a preset and reading shader text are separate steps: the pass files that the presets
// name are never written here, so parsing must succeed without them. Include expansion is tested
// on GlslShader objects built in the test. The path table at the end works on strings alone and
// needs no fixture.
class PresetTest : public ::testing::Test {
 protected:
  std::string Put(const std::string &name, const std::string &text) {
    std::string p = dir_.path + "/" + name;
    // Names may contain directories, as in "inc/common.inc", so the parents have to exist before
    // the file is written.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    EXPECT_TRUE(write_text_file(p, text));
    return p;
  }
  // Parses, keeping the messages.
  GlslShader *Parse(const std::string &path, std::string *err) {
    // The capture must be ended before the next one starts, since googletest allows one stderr
    // capture at a time; nothing may return between the two calls.
    testing::internal::CaptureStderr();
    GlslShader *s = GlslShader_ParsePreset(path.c_str());
    *err = testing::internal::GetCapturedStderr();
    // The caller owns a non-null result and hands it to GlslShader_Destroy.
    return s;
  }
  TempDir dir_{"host_gl_preset"};
};

// Builds a preset of n passes that all name the same file, with shader keys counted from 0:
// Passes(2) gives "shaders = 2", then shader0 and shader1. It lets the table probe both sides of
// the limit, 20 accepted and 21 refused.
std::string Passes(int n) {
  std::string t = "shaders = " + std::to_string(n) + "\n";
  for (int i = 0; i < n; i++)
    t += "shader" + std::to_string(i) + " = p.glsl\n";
  return t;
}

// Separates faults that refuse the preset from those that are only reported. A bad pass count, a
// missing shaderN or a pass path outside the directory gives null; an unknown key, a line without
// "=" or a bad texture path leaves a usable preset. Messages are compared whole, so an extra or
// reworded line fails the case. Line numbers in them count from 1.
TEST_F(PresetTest, ErrorTable) {
  const struct {
    const char *name;
    std::string text;
    bool loads;
    std::string message;  // %s is the preset's path
  } cases[] = {
      {"zero", "shaders = 0\nshader0 = p.glsl\n", false, "Unable to read file '%s'\n"},
      {"twentyone", Passes(21), false, "Unable to read file '%s'\n"},
      {"twenty", Passes(20), true, ""},
      {"notfirst", "shader0 = p.glsl\nshaders = 1\n", false, "%s:1: Expecting 'shaders'\nUnable to read file '%s'\n"},
      {"empty", "# nothing but a comment\n\n", false, "Unable to read file '%s'\n"},
      {"unknown", "shaders = 1\nshader0 = p.glsl\nbogus = 3\n", true, "%s:3: Unknown key 'bogus'\n"},
      {"noequals", "shaders = 1\njust words\nshader0 = p.glsl\n", true, "%s:2: Expecting key=value\n"},
      {"passbeyond", "shaders = 1\nshader0 = p.glsl\nscale1 = 2\n", true, "%s:3: Unknown key 'scale1'\n"},
      {"trailing", "shaders = 1\nshader0 = p.glsl\nscale0x = 2\n", true, "%s:3: Unknown key 'scale0x'\n"},
      {"missing", "shaders = 2\nshader0 = p.glsl\n", false, "shader1 attribute missing\n"},
      {"escape", "shaders = 1\nshader0 = ../p.glsl\n", false,
       "%s: shader path '../p.glsl' is outside the preset's directory\n"},
      {"absolute", "shaders = 1\nshader0 = /etc/p.glsl\n", false,
       "%s: shader path '/etc/p.glsl' is outside the preset's directory\n"},
      {"textures12",
       "shaders = 1\nshader0 = p.glsl\ntextures = t0;t1;t2;t3;t4;t5;t6;t7;t8;t9;t10;t11\n", true,
       "%s:3: more than 10 textures; 't10' and those after it are ignored\n"},
      {"texescape", "shaders = 1\nshader0 = p.glsl\ntextures = lut\nlut = ../../secret.png\n", true,
       "%s:4: texture path '../../secret.png' is outside the preset's directory\n"},
  };
  for (const auto &c : cases) {
    std::string path = Put(std::string(c.name) + ".glslp", c.text);
    std::string err;
    GlslShader *s = Parse(path, &err);
    std::string want = c.message;
    // Fills in every "%s", as a message may name the path more than once; "notfirst" does so
    // twice. The loop ends when find sees no more of them.
    for (size_t at; (at = want.find("%s")) != std::string::npos;)
      want.replace(at, 2, path);
    EXPECT_EQ(s != nullptr, c.loads) << c.name;
    EXPECT_EQ(err, want) << c.name;
    if (s && std::string(c.name) == "twenty") {
      EXPECT_EQ(s->pass_count, 20);
    }
    if (s && std::string(c.name) == "textures12") {
      // Twelve names are given and t0 to t9 are kept, so the last valid index is 9. The assertion
      // stops the test before luts[9] could be read out of range.
      ASSERT_EQ(s->luts.size(), 10u);
      EXPECT_EQ(s->luts[9].name, "t9");
    }
    if (s && std::string(c.name) == "texescape") {
      // Unlike a pass path that escapes, a texture path that does so keeps its entry in the list
      // and loses only its path.
      ASSERT_EQ(s->luts.size(), 1u);
      EXPECT_EQ(s->luts[0].path, "") << "an escaping texture stays empty";
    }
    // Also reached with null for the refused presets, so GlslShader_Destroy has to accept null.
    GlslShader_Destroy(s);
  }
  std::string err;
  std::string absent = dir_.path + "/absent.glslp";
  EXPECT_EQ(Parse(absent, &err), nullptr);
  EXPECT_EQ(err, "Unable to read file '" + absent + "'\n");
}

TEST_F(PresetTest, PassKeysAndTextureKeys) {
  std::string path = Put("full.glslp",
                         "shaders = 2\n"
                         "shader0 = \"sub dir/first.glsl\"  # quoted\n"
                         "shader1 = second.glsl\n"
                         "filter_linear0 = yes\n"
                         "filter_linear1 = nope\n"
                         "scale_type0 = Viewport\n"
                         "scale_type_y1 = absolute\n"
                         "scale_type_x1 = sideways\n"
                         "scale0 = 0.5\n"
                         "scale_y1 = 120\n"
                         "wrap_mode0 = REPEAT\n"
                         "wrap_mode1 = clamp\n"
                         "mipmap_input1 = on\n"
                         "frame_count_mod1 = 3\n"
                         "float_framebuffer0 = true\n"
                         "srgb_framebuffer1 = 1\n"
                         "alias0 = first\n"
                         "textures = lut ; other\n"
                         "textures = ignored\n"
                         "lut = luts/a.png\n"
                         "lut_linear = true\n"
                         "lut_mipmap = 1\n"
                         "other_wrap_mode = clamp_to_edge\n"
                         "parameters = gamma;strength\n"
                         "gamma = 2.2\n");
  std::string err;
  GlslShader *s = Parse(path, &err);
  ASSERT_NE(s, nullptr) << err;
  // Silence matters here: the second textures line, the unknown scale word "sideways" and the
  // alias0 key must all pass without a message.
  EXPECT_EQ(err, "");
  ASSERT_EQ(s->pass_count, 2);
  // Passes are stored from index 1 while preset keys count from 0, so the keys ending in 0 land in
  // passes[1] and those ending in 1 in passes[2].
  const GlslPass &a = s->passes[1], &b = s->passes[2];
  EXPECT_EQ(a.path, dir_.path + "/sub dir/first.glsl");
  EXPECT_EQ(b.path, dir_.path + "/second.glsl");
  EXPECT_EQ(a.filter, (uint32_t)GL_LINEAR);
  // A filter key with an unrecognised word such as "nope" counts as false and gives GL_NEAREST,
  // which differs from the 0 of a pass without the key.
  EXPECT_EQ(b.filter, (uint32_t)GL_NEAREST);
  // scale_type0 sets both axes, and "Viewport" matches despite its capital letter.
  EXPECT_EQ(a.scale_type_x, kScaleViewport);
  EXPECT_EQ(a.scale_type_y, kScaleViewport);
  EXPECT_EQ(b.scale_type_x, kScaleNone) << "an unknown word leaves the scale type not given";
  EXPECT_EQ(b.scale_type_y, kScaleAbsolute);
  EXPECT_FLOAT_EQ(a.scale_x, 0.5f);
  EXPECT_FLOAT_EQ(a.scale_y, 0.5f);
  // Only scale_y1 was given, so the x factor keeps its default of 1.
  EXPECT_FLOAT_EQ(b.scale_x, 1.0f);
  EXPECT_FLOAT_EQ(b.scale_y, 120.0f);
  EXPECT_EQ(a.wrap_mode, (uint32_t)GL_REPEAT);
  EXPECT_EQ(b.wrap_mode, (uint32_t)GL_CLAMP_TO_EDGE);
  EXPECT_EQ(b.mipmap_input, 1);
  EXPECT_EQ(b.frame_count_mod, 3);
  EXPECT_EQ(a.float_framebuffer, 1);
  EXPECT_EQ(b.srgb_framebuffer, 1);
  ASSERT_EQ(s->luts.size(), 2u) << "only the first textures line counts";
  EXPECT_EQ(s->luts[0].name, "lut");
  EXPECT_EQ(s->luts[0].path, dir_.path + "/luts/a.png");
  EXPECT_EQ(s->luts[0].filter, (uint32_t)GL_LINEAR);
  EXPECT_TRUE(s->luts[0].mipmap);
  EXPECT_EQ(s->luts[1].name, "other");
  EXPECT_EQ(s->luts[1].wrap_mode, (uint32_t)GL_CLAMP_TO_EDGE);
  EXPECT_EQ(s->luts[1].filter, (uint32_t)GL_NEAREST);
  ASSERT_EQ(s->params.size(), 2u);
  EXPECT_TRUE(s->params[0].set_by_preset);
  EXPECT_FLOAT_EQ(s->params[0].value, 2.2f);
  // strength is listed under parameters but has no value line, so it is recorded without counting
  // as set by the preset.
  EXPECT_FALSE(s->params[1].set_by_preset);
  GlslShader_Destroy(s);
}

TEST_F(PresetTest, OneGlslFileIsAOnePassPreset) {
  std::string path = Put("single.glsl", "void main() {}\n");
  std::string err;
  GlslShader *s = Parse(path, &err);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pass_count, 1);
  // The file given is itself the single pass, and the checks below pin the defaults of a pass for
  // which no keys were read.
  EXPECT_EQ(s->passes[1].path, path);
  EXPECT_EQ(s->passes[1].scale_type_x, kScaleNone);
  EXPECT_FLOAT_EQ(s->passes[1].scale_x, 1.0f);
  EXPECT_EQ(s->passes[1].wrap_mode, (uint32_t)GL_CLAMP_TO_BORDER);
  EXPECT_EQ(s->passes[1].filter, 0u);
  GlslShader_Destroy(s);
}

TEST_F(PresetTest, IncludesExpandAndParametersAreDeclared) {
  Put("inc/common.inc", "// common\n#pragma parameter strength \"Strength of it\" 0.75 0.0 1.0\n");
  // Names common.inc without "inc/", so the include must resolve against the directory of the
  // including file, not that of the pass file.
  Put("inc/lib.inc", "#include \"common.inc\"\nfloat lib;\n");
  std::string pass = Put("main.glsl",
                         "#version 330\n#include \"inc/lib.inc\"\n#pragma parameter gamma Gamma 1.0 0.5 3.0 extra\n"
                         "void main() {}\n");
  GlslShader s;
  s.params.push_back(GlslParam{"gamma", true, 2.2f, 0, 0, {}});
  std::string text;
  ASSERT_TRUE(GlslShader_ReadShaderFile(&s, pass, &text));
  EXPECT_EQ(text, "#version 330\n// common\nfloat lib;\nvoid main() {}\n");
  ASSERT_EQ(s.params.size(), 2u);
  EXPECT_EQ(s.params[0].name, "gamma");
  EXPECT_FLOAT_EQ(s.params[0].value, 2.2f) << "the preset's value stands over the default";
  EXPECT_FLOAT_EQ(s.params[0].min, 0.5f);
  EXPECT_FLOAT_EQ(s.params[0].max, 3.0f);
  EXPECT_EQ(s.params[1].name, "strength");
  EXPECT_FLOAT_EQ(s.params[1].value, 0.75f);
}

TEST_F(PresetTest, IncludeRecursionAndEscapesAreRefused) {
  // A file that includes itself is stopped by the nesting bound, as the expected message shows.
  std::string self = Put("self.glsl", "#include \"self.glsl\"\nvoid main() {}\n");
  GlslShader s;
  std::string text;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlslShader_ReadShaderFile(&s, self, &text));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("#include nested deeper than 16 files"), std::string::npos) << err;

  // A chain of 15 files below the pass file reads; one more does not.
  for (int i = 0; i < 16; i++)
    Put("c" + std::to_string(i) + ".inc", i == 15 ? "end\n" : "#include c" + std::to_string(i + 1) + ".inc\n");
  // Starts at c1, so c1 to c15 are read: 15 files, or 16 with the pass file, which is just within
  // the bound.
  std::string ok = Put("chain_ok.glsl", "#include c1.inc\n");
  // Starts at c0, which adds one file to the chain and makes 17 with the pass file.
  std::string deep = Put("chain_deep.glsl", "#include c0.inc\n");
  // Emptied so that the comparison with "end\n" cannot be affected by anything the refused read
  // left behind.
  text.clear();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(GlslShader_ReadShaderFile(&s, ok, &text));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "end\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlslShader_ReadShaderFile(&s, deep, &text));
  testing::internal::GetCapturedStderr();

  std::string out = Put("out.glsl", "#include \"../etc/passwd\"\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlslShader_ReadShaderFile(&s, out, &text));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("outside the preset's directory"), std::string::npos) << err;
  // An include that cannot be found fails the whole read instead of being skipped.
  std::string missing = Put("missing.glsl", "#include nothere.inc\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GlslShader_ReadShaderFile(&s, missing, &text));
  testing::internal::GetCapturedStderr();
}

// The base ends in a slash and an accepted path is simply appended to it. Dots inside a name, as
// in "a..b.png", are fine; climbing out with "..", an absolute or empty path, an empty component
// ("a//b", "sub/") and a backslash are refused.
TEST(PresetPaths, ResolveInsideTable) {
  const struct {
    const char *rel;
    bool ok;
  } cases[] = {
      {"a.png", true},     {"sub/a.png", true}, {"a..b.png", true}, {"../a.png", false}, {"sub/../../a", false},
      {"/abs.png", false}, {"", false},         {"a//b", false},    {"a\\b", false},     {"sub/", false},
  };
  for (const auto &c : cases) {
    std::string out;
    EXPECT_EQ(GlslResolveInside("/p/", c.rel, &out), c.ok) << c.rel;
    // The output is checked only for accepted paths; its content after a refusal is left open.
    if (c.ok) {
      EXPECT_EQ(out, std::string("/p/") + c.rel);
    }
  }
}

}  // namespace
