/*
 * Starts a throwaway PulseAudio daemon with a null sink and measures what is played into it.
 * PulseServer launches the daemon on its own socket and waits until a playback stream opens,
 * PulseRecorder reads samples from the sink's monitor, and PeakWatch keeps the loudest sample seen
 * on a background thread until it is stopped.
 */
#include "testsupport/pulse.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>

#include "testsupport/wait.h"

namespace meridan::testsupport {

namespace {

// Whether a playback stream opens on the server: then it is ready for the test's sounds.
bool acceptsPlayback(const std::string& server) {
    // The stream is only opened and closed to show that the daemon accepts clients, so a small
    // format of 8000 Hz mono is enough.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, 8000, 1};
    int error = 0;
    pa_simple* probe = pa_simple_new(server.c_str(), "meridan-test", PA_STREAM_PLAYBACK, nullptr, "probe",
                                     &spec, nullptr, nullptr, &error);
    if (probe == nullptr)
        return false;
    pa_simple_free(probe);
    return true;
}

}  // namespace

PulseServer::PulseServer() {
    if (!onPath("pulseaudio"))
        return;
    const std::string dir = dir_.string();
    const std::string socket = dir + "/native";
    ChildOptions options;
    // Every folder the daemon reads or writes points into dir, which keeps the user's own
    // configuration and runtime files out of reach.
    options.environment = {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "XDG_CONFIG_HOME=" + dir,
                           "PULSE_RUNTIME_PATH=" + dir + "/pulse"};
    // -n skips the default startup script, so only the null sink and the anonymous unix socket are
    // loaded.
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--disable-shm=yes", "--log-level=error",
                                 std::string("--load=module-null-sink sink_name=") + kSink,
                                 "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        options);
    if (!child_->started())
        return;
    server_ = "unix:" + socket;
    ready_ = eventually([&] { return acceptsPlayback(server_); });
}

PulseServer::~PulseServer() = default;

PulseRecorder::PulseRecorder(const std::string& server) {
    // The monitor source carries whatever is played into the null sink; handle_ stays null when
    // the server refuses the stream.
    const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 1};
    int error = 0;
    handle_ = pa_simple_new(server.c_str(), "meridan-test", PA_STREAM_RECORD,
                            (std::string(PulseServer::kSink) + ".monitor").c_str(), "record", &spec, nullptr,
                            nullptr, &error);
}

PulseRecorder::~PulseRecorder() {
    if (handle_ != nullptr)
        pa_simple_free(handle_);
}

std::vector<std::int16_t> PulseRecorder::read(double seconds) {
    // 0.05 s gives 2205 samples, read as 4410 bytes; pa_simple_read blocks until all of them have
    // arrived.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
    int error = 0;
    if (handle_ == nullptr || pa_simple_read(handle_, samples.data(), samples.size() * 2, &error) < 0)
        return {};
    return samples;
}

int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (auto s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

PeakWatch::PeakWatch(const std::string& server) : recorder_(server) {
    if (recorder_.ok())
        thread_ = std::thread([this] {
            while (!stop_)
                peak_ = std::max(peak_.load(), peakOf(recorder_.read(0.05)));
        });
}

PeakWatch::~PeakWatch() {
    stop();
}

int PeakWatch::stop() {
    if (thread_.joinable()) {
        // Lets the reader take in the last 300 ms of sound before the loop is told to end; a
        // second call skips the join and returns the same peak.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop_ = true;
        thread_.join();
    }
    return peak_;
}

}  // namespace meridan::testsupport
