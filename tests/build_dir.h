// The build folder, where zabowin, the module and the benchmarks are: the one the tests
// were built in, or ZABOWIN_BUILD when set (CTest sets it), so that a test binary runs
// on its own from any folder.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_support {

inline std::string build_dir() {
  const char* given = std::getenv("ZABOWIN_BUILD");
  return given && *given ? given : ZABOWIN_BUILD_DIR;
}

}  // namespace testing_support
