// GLSL shader presets: a chain of up to 20 passes read from a preset text
// file (or one ".glsl" file), each rendering into its own framebuffer
// texture except the last, which renders into the window's letterbox
// rectangle; look-up textures from PNG files, frame history and tunable
// parameters. Preset and pass files are outside input: every path they name
// resolves inside the preset's directory. Main thread, with the presenter's
// OpenGL context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kGlslMaxPasses = 20;
constexpr int kGlslMaxLuts = 10;
constexpr int kGlslHistorySlots = 8;
constexpr int kGlslMaxIncludeDepth = 16;
// Pass and preset texts are at most this large.
constexpr size_t kGlslFileCap = 4u << 20;
// Look-up PNG files are at most this large, and their pictures at most this
// many pixels (and no side above the driver's texture limit).
constexpr size_t kGlslLutFileCap = 16u << 20;
constexpr uint64_t kGlslLutMaxPixels = 16u << 20;

struct GlTextureRecord {
  uint32_t name;
  uint16_t width, height;
};

// One texture set with prefix P: P"Texture", P"InputSize", P"TextureSize"
// uniforms and the P"TexCoord" attribute.
struct GlslTextureUniform {
  int32_t texture = -1, input_size = -1, texture_size = -1, tex_coord = -1;
};

enum : uint8_t { kScaleNone = 0, kScaleSource = 1, kScaleViewport = 2, kScaleAbsolute = 3 };

struct GlslPass {
  std::string path;
  uint8_t scale_type_x = kScaleNone, scale_type_y = kScaleNone;
  uint8_t float_framebuffer = 0, srgb_framebuffer = 0, mipmap_input = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  uint32_t wrap_mode;  // default CLAMP_TO_BORDER
  int32_t frame_count_mod = 0;
  uint32_t program = 0, framebuffer = 0;
  uint32_t filter = 0;  // NEAREST, LINEAR or 0 (not given)
  GlTextureRecord output{};
  GlslTextureUniform own;
  int32_t output_size = -1, frame_count = -1, frame_direction = -1;
  int32_t lut_tex_coord = -1, vertex_coord = -1;
  GlslTextureUniform orig, prev[7], pass_tex[kGlslMaxPasses], pass_prev[kGlslMaxPasses];
  int32_t lut[kGlslMaxLuts];
  GlslPass();
};

struct GlslParam {
  std::string name;
  bool set_by_preset = false;
  float value = 0.0f, min = 0.0f, max = 0.0f;
  std::vector<int32_t> location;  // per pass record (index 0 unused)
};

struct GlslLut {
  std::string name, path;  // path already resolved inside the preset's directory
  uint32_t filter;         // default NEAREST
  uint32_t texture = 0;
  uint32_t wrap_mode;      // default CLAMP_TO_BORDER
  bool mipmap = false;
  GlslLut();
};

struct GlslShader {
  int pass_count = 0;
  std::vector<GlslPass> passes;  // pass_count + 1; record 0 is the source frame
  std::vector<GlslParam> params;
  std::vector<GlslLut> luts;
  std::string dir;  // the preset's directory, "" for the working directory
  uint32_t vertex_buffer = 0, vao = 0;
  uint32_t frame_counter = 0;
  int history_depth = 0;
  GlTextureRecord history[kGlslHistorySlots]{};
  int max_texture_size = 4096;
};

// Reads the preset (or the one-pass ".glsl" file) without touching OpenGL:
// passes, scales, filters, look-up textures and preset parameter values.
// Null (with the reasons on standard error) when the preset cannot be used.
GlslShader *GlslShader_ParsePreset(const char *path);

// A pass file with its includes expanded and its "#pragma parameter" lines
// taken into the shader's parameter list. False when a file cannot be read,
// an include leaves the preset's directory or nests too deeply.
bool GlslShader_ReadShaderFile(GlslShader *shader, const std::string &path, std::string *text, int depth = 0);

// The parsed preset compiled, linked and looked up; needs a current context.
GlslShader *GlslShader_CreateFromFile(const char *path);
// One frame from the source texture through every pass into the viewport
// rectangle of the bound framebuffer; the source record may be swapped for a
// recycled history texture.
void GlslShader_Render(GlslShader *shader, GlTextureRecord *source, int x, int y, int width, int height);
void GlslShader_Destroy(GlslShader *shader);

// `rel` resolved against `dir` when it stays inside it: relative, no ".."
// or empty component, no backslash. False otherwise.
bool GlslResolveInside(const std::string &dir, const std::string &rel, std::string *out);
