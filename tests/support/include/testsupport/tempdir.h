#pragma once
// A private folder for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace meridan::testsupport {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "meridan");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute and free of symbolic links.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
    std::string string() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace meridan::testsupport
