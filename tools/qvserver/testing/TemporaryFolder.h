// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
#pragma once

#include <filesystem>

namespace qvserver::testing {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qvserver::testing
