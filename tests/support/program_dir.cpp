#include "support/program_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char **environ;

namespace {

// A run that hangs must not hang the suite; no test relies on how long a
// run takes.
constexpr int kSafetyLimitSeconds = 240;

std::vector<char *> Pointers(std::vector<std::string> &text) {
  std::vector<char *> v;
  for (auto &s : text)
    v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

}  // namespace

ProgramDir::ProgramDir() {
  // Inside the build tree, so that a hard link to the program works.
  std::string base = std::string(KVL_BINARY_DIR) + "/tests/program_runs";
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::string tmpl = base + "/run-XXXXXX";
  if (!mkdtemp(tmpl.data()))
    return;
  dir_ = tmpl;
  const std::string program = std::string(KVL_BINARY_DIR) + "/korvalen";
  if (link(program.c_str(), exe().c_str()) != 0) {
    std::filesystem::copy_file(program, exe(), ec);
    if (ec)
      return;
    std::filesystem::permissions(exe(), std::filesystem::perms::owner_all, ec);
  }
  ok_ = true;
}

ProgramDir::~ProgramDir() {
  if (dir_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

ChildRun ProgramDir::Start(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
                           const std::string &cwd) const {
  return StartProgram(exe(), args, env, cwd);
}

ChildRun ProgramDir::StartProgram(const std::string &program, const std::vector<std::string> &args,
                                  const std::map<std::string, std::string> &env, const std::string &cwd) const {
  ChildRun run;
  // Each start of the directory's program gets its own output files, so two
  // instances can run side by side.
  const std::string tail = ++starts_ == 1 ? "" : "-" + std::to_string(starts_);
  run.out_path = Path(".stdout" + tail);
  run.err_path = Path(".stderr" + tail);
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; e++) {
    const char *eq = strchr(*e, '=');
    if (!eq)
      continue;
    std::string name(*e, (size_t)(eq - *e));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.rfind("TARVEX_", 0) == 0 ||
        name.rfind("SDL_", 0) == 0 || name.rfind("KVL_", 0) == 0)
      continue;
    vars[name] = eq + 1;
  }
  for (const auto &kv : env)
    vars[kv.first] = kv.second;
  std::vector<std::string> env_text;
  for (const auto &kv : vars)
    env_text.push_back(kv.first + "=" + kv.second);
  std::vector<std::string> argv_text = args;
  std::vector<char *> envp = Pointers(env_text), argv = Pointers(argv_text);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.empty() ? dir_.c_str() : cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    run.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

bool ChildRunning(const ChildRun &run) {
  if (run.pid <= 0)
    return false;
  return waitpid((pid_t)run.pid, nullptr, WNOHANG) == 0;
}

int WaitChild(const ChildRun &run) {
  if (run.pid <= 0)
    return -1;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kSafetyLimitSeconds);
  int status = 0;
  for (;;) {
    pid_t r = waitpid((pid_t)run.pid, &status, WNOHANG);
    if (r == (pid_t)run.pid)
      break;
    if (r < 0)
      return -1;
    if (std::chrono::steady_clock::now() > limit) {
      kill((pid_t)run.pid, SIGKILL);
      waitpid((pid_t)run.pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}
