#pragma once
// A private PulseAudio server for tests: one null sink (nothing is heard) whose monitor source lets a test
// record what was played. Started on a socket in a temporary folder, so parallel tests never meet.
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "support.h"

namespace meridan::testing {

class PulseServer {
  public:
    static constexpr const char* kSink = "meridan_out";

    PulseServer() {
        if (!onPath("pulseaudio"))
            return;
        const std::string dir = dir_.path().string();
        const std::string socket = dir + "/native";
        child_ = std::make_unique<Child>(
            std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm=yes", "--log-level=error",
                                     std::string("--load=module-null-sink sink_name=") + kSink,
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
            std::map<std::string, std::string>{{"HOME", dir},
                                               {"XDG_RUNTIME_DIR", dir},
                                               {"XDG_CONFIG_HOME", dir},
                                               {"PULSE_RUNTIME_PATH", dir + "/pulse"}});
        if (!child_->running())
            return;
        server_ = "unix:" + socket;
        sound::PulseAudioOutput output(server_, "meridan-test");
        ready_ = eventually([&] {
            return output.open(sound::PcmFormat{sound::SampleType::Int16, 8000, 1}, "probe", nullptr) !=
                   nullptr;
        });
    }

    bool ready() const { return ready_; }
    const std::string& server() const { return server_; }

    // Records the sink's monitor, mono 16-bit at 44100 Hz. Open it before playing.
    class Recorder {
      public:
        explicit Recorder(const std::string& server) {
            pa_sample_spec sampleSpec{PA_SAMPLE_S16NE, 44100, 1};
            int err = 0;
            handle_ = pa_simple_new(server.c_str(), "meridan-test", PA_STREAM_RECORD,
                                    (std::string(kSink) + ".monitor").c_str(), "record", &sampleSpec, nullptr,
                                    nullptr, &err);
        }
        ~Recorder() {
            if (handle_)
                pa_simple_free(handle_);
        }
        Recorder(const Recorder&) = delete;
        Recorder& operator=(const Recorder&) = delete;
        bool ok() const { return handle_ != nullptr; }
        // Blocks until `seconds` more have been recorded.
        std::vector<std::int16_t> read(double seconds) {
            std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
            int err = 0;
            if (!handle_ || pa_simple_read(handle_, samples.data(), samples.size() * 2, &err) < 0)
                return {};
            return samples;
        }

      private:
        pa_simple* handle_ = nullptr;
    };

  private:
    TempDir dir_;
    std::unique_ptr<Child> child_;
    std::string server_;
    bool ready_ = false;
};

inline int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (auto s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// Records the sink's monitor in the background until stop(), keeping the loudest sample. However late a
// sound starts on a busy machine, it is heard as long as it starts before stop().
class PeakWatch {
  public:
    explicit PeakWatch(const std::string& server) : recorder_(server) {
        if (recorder_.ok())
            thread_ = std::thread([this] {
                while (!stop_)
                    peak_ = std::max(peak_.load(), peakOf(recorder_.read(0.05)));
            });
    }
    ~PeakWatch() { stop(); }
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;
    bool ok() const { return recorder_.ok(); }
    // Records a little longer, so that the end of what was played is in, then returns the peak.
    int stop() {
        if (thread_.joinable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop_ = true;
            thread_.join();
        }
        return peak_;
    }

  private:
    PulseServer::Recorder recorder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    std::thread thread_;
};

}  // namespace meridan::testing
