#pragma once
// For tests of failed writes: while an object lives, files cannot grow beyond a few bytes, so a write fails
// part-way with EFBIG (SIGXFSZ is ignored meanwhile). Works for root too, unlike permission tricks.
#include <sys/resource.h>

#include <csignal>

namespace meridan::testsupport {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes = 4) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace meridan::testsupport
