/*
 * Creates a uniquely named folder with mkdtemp below $TMPDIR, or /tmp when it is unset or empty,
 * and removes it recursively on destruction, ignoring errors.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qvserver::testing {

TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvtest-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qvserver::testing
