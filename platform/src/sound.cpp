/*
 * Plays sound files through PulseAudio. SoundFile decodes a file with libsndfile into float
 * frames, PulseAudioOutput opens a blocking playback stream in that format, and playFile pumps
 * chunks from one into the other until the file ends or a stop flag is set. ThreadedSoundPlayer
 * runs each playFile call on its own thread as a Voice, caps how many play at once, and reaps
 * finished voices on the next play. Its mutex guards the voice list, while each voice's stop and
 * done flags are atomics shared with the playing thread.
 */
#include "platform/sound.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace meridan::sound {

namespace {

// Small server buffer: writes pace playback closely, so a stop or a drain never waits long.
constexpr pa_usec_t kServerBufferUsec = 100'000;
// The chunk buffer holds this many frames times the channel count in floats, for example 2048
// floats for stereo.
constexpr std::size_t kChunkFrames = 1024;
// Files with more channels than this are refused when opened, and such stream formats map to an
// invalid spec.
constexpr int kMaxChannels = static_cast<int>(PA_CHANNELS_MAX);

// The error text is optional: a null pointer means the caller does not want it.
void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// Owns one pa_simple connection and frees it in the destructor; copying is deleted so the handle
// is freed exactly once. An empty write counts as success without a server call.
class PulseStream final : public PcmStream {
  public:
    explicit PulseStream(pa_simple* handle) : handle_(handle) {}
    ~PulseStream() override { pa_simple_free(handle_); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    bool write(std::span<const std::byte> frames) override {
        int err = 0;
        return frames.empty() || pa_simple_write(handle_, frames.data(), frames.size(), &err) >= 0;
    }
    bool drain() override {
        int err = 0;
        return pa_simple_drain(handle_, &err) >= 0;
    }
    void discard() override {
        int err = 0;
        pa_simple_flush(handle_, &err);
    }

  private:
    pa_simple* handle_;
};

}  // namespace

// Int16 samples take 2 bytes and Float32 4; a negative channel count gives 0. Example: stereo
// Float32 is 8 bytes per frame.
std::size_t PcmFormat::bytesPerFrame() const {
    const std::size_t sampleBytes = sampleType == SampleType::Int16 ? 2 : 4;
    return sampleBytes * static_cast<std::size_t>(std::max(channels, 0));
}

PulseAudioOutput::PulseAudioOutput(std::string server, std::string applicationName)
    : server_(std::move(server)), applicationName_(std::move(applicationName)) {}

std::unique_ptr<PcmStream> PulseAudioOutput::open(const PcmFormat& format, std::string_view streamName,
                                                  std::string* error) {
    pa_sample_spec sampleSpec{};
    // Native-endian formats match the in-memory samples handed to write.
    sampleSpec.format = format.sampleType == SampleType::Int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    // Out-of-range values become 0 so pa_sample_spec_valid rejects them, rather than letting a
    // narrowing cast wrap into a plausible value. Example: 300 channels would wrap to 44 as
    // uint8_t.
    sampleSpec.rate = format.sampleRate > 0 ? static_cast<uint32_t>(format.sampleRate) : 0;
    sampleSpec.channels =
        format.channels > 0 && format.channels <= kMaxChannels ? static_cast<uint8_t>(format.channels) : 0;
    if (!pa_sample_spec_valid(&sampleSpec)) {
        setError(error, "unsupported sample format (" + std::to_string(format.sampleRate) + " Hz, " +
                            std::to_string(format.channels) + " channels)");
        return nullptr;
    }
    pa_buffer_attr attr{};
    // A value of -1 lets the server choose that attribute. Only the target length is set, to 100
    // ms of this spec, for example 35280 bytes at 44100 Hz stereo Float32.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kServerBufferUsec, &sampleSpec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);

    const std::string name(streamName);
    int err = 0;
    // The server accepts connections slowly while it mixes; many sounds connecting at once overflow its
    // listen queue and are refused. One connection attempt at a time keeps the queue short.
    std::lock_guard lock(connectMutex_);
    // An empty server name passes nullptr, which selects the default server. The lock is held
    // through the whole blocking connect.
    pa_simple* handle = pa_simple_new(server_.empty() ? nullptr : server_.c_str(), applicationName_.c_str(),
                                      PA_STREAM_PLAYBACK, nullptr, name.c_str(), &sampleSpec, nullptr, &attr, &err);
    if (!handle) {
        setError(error, std::string("cannot open audio stream: ") + pa_strerror(err));
        return nullptr;
    }
    return std::make_unique<PulseStream>(handle);
}

// The lock covers sf_open together with the sf_strerror(nullptr) that reads its error; later reads
// use the file's own handle.
std::unique_ptr<SoundFile> SoundFile::open(const std::filesystem::path& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* handle = nullptr;
    {
        // libsndfile keeps the error of a failed open in one global buffer; sounds open on many threads.
        static std::mutex openMutex;
        std::lock_guard lock(openMutex);
        handle = sf_open(path.c_str(), SFM_READ, &info);
        if (!handle) {
            setError(error, path.string() + ": " + sf_strerror(nullptr));
            return nullptr;
        }
    }
    // Rejecting these here keeps read's division by the channel count and the output's sample spec
    // valid.
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1) {
        sf_close(handle);
        setError(error, path.string() + ": unsupported channel count or sample rate");
        return nullptr;
    }
    // Always Float32 whatever the file's encoding, since read converts through sf_readf_float.
    const PcmFormat format{SampleType::Float32, info.samplerate, info.channels};
    return std::unique_ptr<SoundFile>(new SoundFile(handle, format, info.frames));
}

SoundFile::~SoundFile() {
    sf_close(static_cast<SNDFILE*>(handle_));
}

std::size_t SoundFile::read(std::span<float> out) {
    // Turns the buffer size in floats into whole frames, so a tail shorter than one frame stays
    // unused. Example: 1000 floats in stereo is 500 frames. The result is frames read, and 0 at
    // the end of the file or on error.
    const auto frames = static_cast<sf_count_t>(out.size() / static_cast<std::size_t>(format_.channels));
    if (frames == 0)
        return 0;
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(handle_), out.data(), frames);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

const char* describe(PlayOutcome outcome) {
    switch (outcome) {
        case PlayOutcome::Played:
            return "played";
        case PlayOutcome::Stopped:
            return "stopped";
        case PlayOutcome::FileUnreadable:
            return "file unreadable";
        case PlayOutcome::NoAudioOutput:
            return "no audio output";
        case PlayOutcome::OutputFailed:
            return "audio output failed";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

// Returns FileUnreadable or NoAudioOutput before any sound is sent, Stopped when stop is seen
// between chunks, OutputFailed when the stream breaks, and otherwise Played after draining.
// Because the flag is checked once per chunk, a stop waits for at most one chunk's write.
PlayOutcome playFile(const std::filesystem::path& path, AudioOutput& output, const std::atomic<bool>& stop,
                     std::string* error) {
    auto file = SoundFile::open(path, error);
    if (!file)
        return PlayOutcome::FileUnreadable;
    const PcmFormat format = file->format();
    auto stream = output.open(format, path.filename().string(), error);
    if (!stream)
        return PlayOutcome::NoAudioOutput;

    std::vector<float> chunk(kChunkFrames * static_cast<std::size_t>(format.channels));
    for (;;) {
        if (stop.load()) {
            stream->discard();
            return PlayOutcome::Stopped;
        }
        const std::size_t frames = file->read(chunk);
        if (frames == 0)
            break;
        // Only the frames actually read are sent, since the last chunk is usually short. Example:
        // 300 stereo frames become 2400 bytes.
        const auto bytes = std::as_bytes(std::span(chunk)).first(frames * format.bytesPerFrame());
        if (!stream->write(bytes)) {
            setError(error, "audio stream failed while playing");
            return PlayOutcome::OutputFailed;
        }
    }
    // Draining waits until the queued audio has played, so Played is reported only after that.
    if (!stream->drain()) {
        setError(error, "audio stream failed while draining");
        return PlayOutcome::OutputFailed;
    }
    return PlayOutcome::Played;
}

ThreadedSoundPlayer::ThreadedSoundPlayer(std::shared_ptr<AudioOutput> output, FinishedCallback onFinished)
    : output_(std::move(output)), onFinished_(std::move(onFinished)) {}

// Setting closing_ under the lock makes play refuse from now on, so the list joined below no
// longer changes.
ThreadedSoundPlayer::~ThreadedSoundPlayer() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        for (auto& voice : voices_)
            voice.stop = true;
    }
    // Joined without the lock: a finish callback may still call play(), which then refuses.
    for (auto& voice : voices_) {
        if (voice.thread.joinable())
            voice.thread.join();
    }
}

// Runs with mutex_ held. Only voices whose thread has set done are joined and erased; done is the
// thread's last write, so the join waits only for the thread to exit.
void ThreadedSoundPlayer::reapFinished() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (it->done.load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns false when closing, when kMaxConcurrentSounds voices still play after reaping, or when
// no thread can be started. Otherwise playback goes on in the background, and the finish callback
// reports the outcome on that thread.
bool ThreadedSoundPlayer::play(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    if (closing_)
        return false;
    reapFinished();
    if (voices_.size() >= kMaxConcurrentSounds)
        return false;
    Voice& voice = voices_.emplace_back();
    try {
        // The thread owns its copy of the path; the voice outlives it (joined before erased).
        voice.thread = std::thread([this, &voice, path = file] {
            const PlayOutcome outcome = playFile(path, *output_, voice.stop);
            if (onFinished_)
                onFinished_(path, outcome);
            // done is set after the callback, so activeCount still counts a voice while its
            // callback runs, and reaping never joins a thread that is inside it.
            voice.done = true;
        });
    } catch (const std::system_error&) {
        // The thread could not start, so the voice just added is removed and the count stays true.
        voices_.pop_back();
        return false;
    }
    return true;
}

// Only sets the flags. Each playing thread notices between chunks, discards its stream and
// finishes with Stopped, and is reaped by a later play or by the destructor.
void ThreadedSoundPlayer::stopAll() {
    std::lock_guard lock(mutex_);
    for (auto& voice : voices_)
        voice.stop = true;
}

// Voices that have finished but are not yet reaped are not counted.
std::size_t ThreadedSoundPlayer::activeCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.done.load(); }));
}

}  // namespace meridan::sound
