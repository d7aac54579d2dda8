// Runs a program as a user does, through the shell, for the tests of the command line:
// its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/build_dir.h"

namespace testing_support {

struct Result {
  int status;
  std::string out;  // standard output (with standard error unless kept apart)
  std::string err;  // standard error, when kept apart
};

// Runs `command`; standard error goes with standard output, or (`apart`) into `err`.
inline Result run_program(const std::string& command, bool apart = false) {
  const std::string err_file = "run_program.err";
  std::FILE* pipe = popen((command + (apart ? " 2>" + err_file : " 2>&1")).c_str(), "r");
  Result r{-1, "", ""};
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (apart) {
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
  }
  return r;
}

}  // namespace testing_support
