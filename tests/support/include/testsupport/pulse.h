#pragma once
// A private PulseAudio server for tests of sound and speech: one null sink (nothing is heard) whose monitor
// source lets a test record what was played. It listens on a socket in a temporary folder, so parallel
// tests never meet. Link meridan_testsupport_pulse.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/tempdir.h"

struct pa_simple;

namespace meridan::testsupport {

class PulseServer {
  public:
    static constexpr const char* kSink = "meridan_out";

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Whether the server accepts playback streams.
    bool ready() const { return ready_; }
    // The server address for clients ("unix:<socket>").
    const std::string& server() const { return server_; }

  private:
    TempDir dir_{"meridan-pulse"};
    std::unique_ptr<ChildProcess> child_;
    std::string server_;
    bool ready_ = false;
};

// Records the sink's monitor, mono 16-bit at 44100 Hz. Open it before playing.
class PulseRecorder {
  public:
    explicit PulseRecorder(const std::string& server);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    bool ok() const { return handle_ != nullptr; }
    // Blocks until `seconds` more have been recorded.
    std::vector<std::int16_t> read(double seconds);

  private:
    pa_simple* handle_ = nullptr;
};

// The loudest sample's magnitude.
int peakOf(const std::vector<std::int16_t>& samples);

// Records the sink's monitor in the background until stop(), keeping the loudest sample. However late a
// sound starts on a busy machine, it is heard as long as it starts before stop().
class PeakWatch {
  public:
    explicit PeakWatch(const std::string& server);
    ~PeakWatch();
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;

    bool ok() const { return recorder_.ok(); }
    // Records a little longer, so that the end of what was played is in, then returns the peak.
    int stop();

  private:
    PulseRecorder recorder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    std::thread thread_;
};

}  // namespace meridan::testsupport
