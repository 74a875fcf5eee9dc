// The korvalen program as a child process in a scratch directory of its own:
// the executable is linked (or copied) into the directory, so the program
// anchors its configuration, key binds, ROM cache and saves there.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ChildRun {
  long pid = -1;
  std::string out_path, err_path;  // the child's standard output and error
};

class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  ProgramDir(const ProgramDir &) = delete;
  ProgramDir &operator=(const ProgramDir &) = delete;
  bool ok() const { return ok_; }
  const std::string &dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string exe() const { return Path("korvalen"); }

  // Starts the program with the arguments (argument 0 included) from `cwd`
  // (default: this directory), standard input from /dev/null, and the
  // parent's environment without a display, SDL's switches or the program's
  // own (TARVEX_, KVL_), plus `env`.
  ChildRun Start(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
                 const std::string &cwd = "") const;
  // The same with another program (one placed in this directory anchors
  // its files here too).
  ChildRun StartProgram(const std::string &program, const std::vector<std::string> &args,
                        const std::map<std::string, std::string> &env, const std::string &cwd = "") const;

 private:
  std::string dir_;
  bool ok_ = false;
  mutable int starts_ = 0;
};

// Waits for the child, killing it after a safety limit no test relies on
// (exit code -2). Its exit code, 128 + signal when a signal ended it, -1
// when there is no child to wait for.
int WaitChild(const ChildRun &run);
bool ChildRunning(const ChildRun &run);
