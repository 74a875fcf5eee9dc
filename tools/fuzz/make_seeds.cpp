// make_seeds OUT SEEDS NAME...: fills OUT/<name>/ for each fuzz target with
// its seed corpus: the committed files of SEEDS/<name>/, plus what is made
// here from the built test cartridges (ROM images, a real save state of a
// running cartridge, save RAM images, the default configuration and key
// binds files, a replay recording).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/config_file.h"
#include "platform/platform.h"
#include "runtime/beam_frame_driver.h"
#include "runtime/cpu_state.h"
#include "runtime/generic_frame_driver.h"
#include "services/host_mesh_builder.h"
#include "services/keybinds.h"
#include "services/replay_writer.h"
#include "services/snapshot.h"
#include "snes/bus_globals.h"
#include "snes/cart.h"
#include "snes/sa1.h"
#include "snes/snes.h"
#include "snes/video/ppu.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
  const fs::path path = dir / name;
  FILE *f = fopen(path.c_str(), "wb");
  const bool ok = f && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  if (!f || fclose(f) != 0 || !ok) {
    fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
    exit(1);
  }
}

void rom_seeds(const fs::path &out) {
  for (const auto &e : fs::directory_iterator(KVL_FUZZ_CART_DIR)) {
    if (e.path().extension() != ".sfc") continue;
    std::vector<uint8_t> rom;
    if (!platform_read_file(e.path().string(), &rom, 1u << 20)) continue;
    put(out, e.path().filename().string(), rom);
  }
  // The same cartridge behind a 512-byte copier header.
  std::vector<uint8_t> headed(512, 0);
  const std::vector<uint8_t> rom = fuzz_cartridge_image();
  headed.insert(headed.end(), rom.begin(), rom.end());
  put(out, "io_cart_copier_header.smc", headed);
  // Its interrupt vectors (native and emulation NMI and IRQ, LoROM) at
  // $FFFF, as an unprogrammed ROM reads: the frames run into $00:FFFF.
  std::vector<uint8_t> unvectored = rom;
  if (unvectored.size() >= 0x8000)
    for (size_t at : {0x7FEA, 0x7FEE, 0x7FFA, 0x7FFE}) unvectored[at] = unvectored[at + 1] = 0xFF;
  put(out, "io_cart_vectors_ffff.sfc", unvectored);
}

std::vector<uint8_t> save_state() {
  const size_t need = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> bytes(need);
  if (need == 0 || RtlSaveSnapshotToMemory(bytes.data(), bytes.size()) != need) {
    fprintf(stderr, "make_seeds: cannot save a state of the cartridge\n");
    exit(1);
  }
  return bytes;
}

// The machines run once per process; both snapshot forms share their
// states. The states of the SA-1 cartridge seed the snapshot targets run
// with KVL_FUZZ_CART=sa1_cart.sfc (the io_cart machine refuses them).
void snapshot_seeds(const fs::path &out) {
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> states;
  if (states.empty()) {
    fuzz_boot_cartridge(10);
    states.push_back({"io_cart_state0.sav", save_state()});
    fuzz_boot_cartridge(30);  // a later moment, sound running
    states.push_back({"io_cart_state1.sav", save_state()});
    // The NMI on and the guest resuming at $00:FFFF: the next frames run
    // through the bank's last byte into work RAM.
    snes_write(g_snes, 0x4200, 0x80);
    snes_generic_frame_driver_set_resume_pc(0x00FFFF);
    states.push_back({"io_cart_resume_ffff.sav", save_state()});

    std::vector<uint8_t> sa1;
    const std::string sa1_path = std::string(KVL_FUZZ_CART_DIR) + "/sa1_cart.sfc";
    if (!platform_read_file(sa1_path, &sa1, kSnesRomMaxImage)) {
      fprintf(stderr, "make_seeds: cannot read %s\n", sa1_path.c_str());
      exit(1);
    }
    fuzz_boot_image(sa1, 10);
    states.push_back({"sa1_cart_state.sav", save_state()});
    // The SA-1 hands the main CPU its NMI vector, $FFFF (written from the
    // SA-1's side, where those registers are), and the NMI is on: a vector
    // at $00:FFFF held in the state itself.
    Sa1 *chip = g_snes->cart ? g_snes->cart->sa1 : nullptr;
    if (chip) {
      sa1_bus_write(chip, 0x00220C, 0xFF);
      sa1_bus_write(chip, 0x00220D, 0xFF);
      sa1_bus_write(chip, 0x002209, 0x10);
    }
    snes_write(g_snes, 0x4200, 0x80);
    if (frame_driver_read_vector(0xFFEA) != 0xFFFF) {
      fprintf(stderr, "make_seeds: the SA-1 does not hand out the NMI vector\n");
      exit(1);
    }
    states.push_back({"sa1_cart_nmi_ffff.sav", save_state()});
  }
  for (const auto &s : states) put(out, s.first, s.second);
}

// A recording of a few io_cart frames through the replay writer, as
// TARVEX_REPLAY_NAME makes one (input and hash lines, a snapshot line).
void replay_seeds(const fs::path &out) {
  fuzz_boot_cartridge(2);
  const std::string path = fuzz_scratch_dir() + "/seed.kvr";
  SnesReplayWriter *w = SnesReplayWriterCreate();
  bool ok = w && SnesReplayWriterBegin(w, path.c_str(), "KORVALEN-REPLAY 1\nrom 00\n", "", "", "");
  const std::vector<uint8_t> state = save_state();
  ok = ok && SnesReplayWriterSnapshot(w, state.data(), state.size());
  for (uint32_t frame = 1; ok && frame <= 4; frame++) {
    fuzz_run_frames(1);
    char line[64];
    snprintf(line, sizeof line, "I %u %08x\n", frame, 0x40000000u);
    ok = SnesReplayWriterLine(w, line) &&
         SnesReplayWriterFrame(w, frame, g_ram, sizeof g_ram, g_snes->ppu->vram, sizeof g_snes->ppu->vram,
                               g_snes->ppu->cgram, sizeof g_snes->ppu->cgram, &g_cpu, 16);
  }
  ok = ok && SnesReplayWriterEnd(w);
  const char *err = w ? SnesReplayWriterDestroy(w) : "no writer";
  std::vector<uint8_t> text;
  if (!ok || err || !platform_read_file(path, &text, 1u << 20)) {
    fprintf(stderr, "make_seeds: cannot record a replay: %s\n", err ? err : "refused");
    exit(1);
  }
  put(out, "io_cart.kvr", text);
}

void save_ram_seeds(const fs::path &out) {
  std::vector<uint8_t> image(8192);
  for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 7 + (i >> 8));
  put(out, "exact.srm", image);
  put(out, "short.srm", std::vector<uint8_t>(image.begin(), image.begin() + 100));
  std::vector<uint8_t> longer = image;
  longer.resize(image.size() + 64, 0xA5);
  put(out, "long.srm", longer);
}

void config_seeds(const fs::path &out) {
  put(out, "default.ini",
      std::vector<uint8_t>(kDefaultConfigIniContent, kDefaultConfigIniContent + strlen(kDefaultConfigIniContent)));
}

void keybinds_seeds(const fs::path &out) {
  // keybinds_init writes the default file beside a program that has none.
  const std::string program = fuzz_scratch_dir() + "/korvalen";
  keybinds_init(program.c_str());
  std::vector<uint8_t> text;
  if (!platform_read_file(fuzz_scratch_dir() + "/keybinds.ini", &text, kKeybindsFileCap)) {
    fprintf(stderr, "make_seeds: no default key binds file was written\n");
    exit(1);
  }
  put(out, "default.ini", text);
}

// Host mesh blobs from the builder, each behind the entry point's mode byte:
// a textured two-limb mesh with a pose, and a lit, blended one in front of
// the fuzz camera.
void host_mesh_seeds(const fs::path &out) {
  for (int variant = 0; variant < 2; variant++) {
    HostMeshBuilder *b = host_mesh_builder_create();
    uint32_t texels[16];
    for (int i = 0; i < 16; i++) texels[i] = 0xFF000000u | (uint32_t)i * 0x0F0F0F;
    const int32_t tex = host_mesh_builder_add_texture(b, 4, 4, variant ? 1 : 0, 2, 0, variant ? 2 : 0, texels);
    const uint8_t c1[4] = {200, 100, 50, 128}, c2[4] = {10, 20, 30, 255};
    const uint32_t flags = variant ? (kHostMeshMatLit | kHostMeshMatAlphaBlend | kHostMeshMatColor1Alpha | kHostMeshMatLerp)
                                   : (kHostMeshMatTextured | kHostMeshMatBilinear | kHostMeshMatVertexColor);
    const int32_t mat = host_mesh_builder_add_material(b, flags, tex, c1, c2);
    host_mesh_builder_add_material(b, kHostMeshMatAdditive | kHostMeshMatNoDepthWrite, -1, c2, nullptr);
    for (int list = 0; list < 2; list++) {
      host_mesh_builder_begin_display_list(b, list ? "arm" : "body");
      for (int t = 0; t < 2; t++) {
        HostMeshVertex v[3] = {};
        for (int k = 0; k < 3; k++) {
          v[k].x = (k == 1 ? 1.0f : -1.0f) + 0.5f * t;
          v[k].y = k == 2 ? 1.0f : -1.0f;
          v[k].z = 2.0f + k * (variant ? -1.5f : 0.5f);  // the lit variant crosses the near plane
          v[k].u = k == 1 ? 4.0f : 0.0f;
          v[k].v = k == 2 ? 4.0f : 0.0f;
          v[k].nz = -127;
          v[k].r = v[k].g = v[k].b = v[k].a = 200;
        }
        host_mesh_builder_add_triangle(b, (uint32_t)(t ? 1 : mat), &v[0], &v[1], &v[2]);
      }
    }
    const float zero[3] = {0, 0, 0}, arm[3] = {0.5f, 0, 0.5f}, bend[3] = {0, 20, 10};
    host_mesh_builder_add_limb(b, -1, 0, zero, zero);
    host_mesh_builder_add_limb(b, 0, 1, arm, bend);
    const float pose[6] = {0, 0, 15, 30, 0, 0};
    host_mesh_builder_add_pose(b, "wave", nullptr, pose, 2);
    uint8_t *blob = nullptr;
    uint64_t size = 0;
    if (!host_mesh_builder_finish(b, &blob, &size, nullptr)) {
      fprintf(stderr, "make_seeds: the host mesh builder failed\n");
      exit(1);
    }
    host_mesh_builder_destroy(b);
    for (uint8_t mode : {0x00, 0x0B, 0x35, 0xC6}) {
      std::vector<uint8_t> bytes(1, mode);
      bytes.insert(bytes.end(), blob, blob + size);
      put(out, "mesh" + std::to_string(variant) + "_mode" + std::to_string(mode) + ".bin", bytes);
    }
    free(blob);
  }
}

// Patch inputs as fuzz_rom_patch reads them: a mode byte, a source size
// byte, then an IPS patch (odd mode) or a BPS body without its footer.
void rom_patch_seeds(const fs::path &out) {
  put(out, "ips.bin", {1, 4, 'P', 'A', 'T', 'C', 'H', 0, 0, 2, 0, 2, 'x', 'y', 0, 0, 9, 0, 0, 0, 3, '*',
                       'E', 'O', 'F', 0, 0, 40});
  // Source 64 bytes, target 8: a source read, patch bytes, a source copy
  // and an overlapping target copy.
  put(out, "bps.bin", {0, 4, 0xC0, 0x88, 0x80, 0x84, 0x81, 'Z', 0x82, 0x84, 0x83, 0x82});
}

struct Maker {
  const char *name;
  void (*make)(const fs::path &out);
};
const Maker kMakers[] = {
    {"rom_loader", rom_seeds},   {"snapshot_file", snapshot_seeds}, {"snapshot_memory", snapshot_seeds},
    {"save_ram", save_ram_seeds}, {"config", config_seeds},          {"keybinds", keybinds_seeds},
    {"host_mesh", host_mesh_seeds}, {"rom_patch", rom_patch_seeds}, {"replay", replay_seeds},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_seeds OUT SEEDS NAME...\n");
    return 2;
  }
  const fs::path out = argv[1], seeds = argv[2];
  for (int i = 3; i < argc; i++) {
    const fs::path dir = out / argv[i];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      fprintf(stderr, "make_seeds: cannot make %s\n", dir.c_str());
      return 1;
    }
    if (fs::is_directory(seeds / argv[i]))
      for (const auto &e : fs::directory_iterator(seeds / argv[i]))
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    for (const Maker &m : kMakers)
      if (strcmp(m.name, argv[i]) == 0) m.make(dir);
  }
  return 0;
}
