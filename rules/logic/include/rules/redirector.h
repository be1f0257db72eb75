#pragma once
// Runs one program as a child process and hands everything it writes to standard output and standard error to
// ShowOutput, piece by piece, on a worker thread. Both streams share one pipe, so their texts arrive in the
// order the child wrote them.
//
// The child runs in a process group of its own, with /dev/null as standard input, inherits descriptors 0 to 2
// and no other, and gets its working directory without the caller's changing. The worker waits on the pipe,
// the child's exit and a stop descriptor together, so a stop never waits for output; it reaps the child when
// it ends, and a child still running when reading stops is reaped in the background once it ends, so no
// zombie is left behind.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace meridan::rules {

// How a child ended.
struct ChildExit {
    enum class Kind { Exited, Signalled };
    Kind kind = Kind::Exited;
    int code = 0;  // exit status, or the signal number
    friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

// Number of bytes at the end of `bytes` that begin a UTF-8 sequence the bytes do not complete (0 to 3), so a
// reader can hold them back until the rest of the character has arrived.
std::size_t incompleteUtf8Tail(std::string_view bytes);

class CRedirector {
  public:
    // Output is read in pieces of at most this many bytes (plus the up to three bytes of a character that
    // the previous piece began).
    static constexpr std::size_t kPieceSize = 255;

    CRedirector();
    // Stops reading. A derived class must call Close() in its own destructor, before the members its
    // ShowOutput uses are gone.
    virtual ~CRedirector();
    CRedirector(const CRedirector&) = delete;
    CRedirector& operator=(const CRedirector&) = delete;

    // Stops whatever ran before (Close), then starts argv[0] (searched in PATH when it has no '/') with its
    // arguments, in workingDirectory when one is given, and a worker that reads its output. False when the
    // pipe, the child or the worker could not be created; the system's text for the error, then CR LF, has
    // gone to ShowError.
    bool Open(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory = {});

    // Stops reading and waits for the worker; harmless when nothing runs. The child is not ended: it runs
    // on and is reaped in the background.
    void Close();

    // Ends the child's whole process group (SIGKILL), if the child has not ended yet, then Close(). Only our
    // own child is signalled: its process id cannot be reused before it has been reaped.
    void EndChild();

    // True from a successful Open until the child has ended and its output has been read, or Close.
    bool IsRunning() const;

    // Process id of the current child; -1 when there is none.
    pid_t ChildPid() const;

    // Longest time the worker sleeps without looking at the child (it wakes for output and stops at once).
    void SetWaitTime(std::chrono::milliseconds waitTime) { waitTime_ = waitTime; }

  protected:
    // Called on the worker thread; must not wait for the thread that calls Open or Close.
    virtual void ShowOutput(std::string_view text);
    // Called on the worker thread for reading failures, on the caller's thread for Open failures.
    virtual void ShowError(std::string_view text);
    // Called on the worker thread once the child has ended and all its output has been shown.
    virtual void ShowExit(const ChildExit& exit);

  private:
    struct Child;
    void work(Child& child);
    bool readAvailable(Child& child, bool& endOfOutput);
    void flushCarry(Child& child);
    bool reap(Child& child);
    void releaseChild();

    std::chrono::milliseconds waitTime_{100};
    int stopFd_ = -1;  // eventfd: the stop request
    std::thread worker_;
    mutable std::mutex childMutex_;  // guards child_->pid/reaped between the worker and EndChild
    std::unique_ptr<Child> child_;
};

}  // namespace meridan::rules
