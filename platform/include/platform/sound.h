#pragma once
// Sound output: PCM streams to the audio server, sound files decoded with libsndfile, and a player that
// plays each requested file once on a short-lived thread of its own. With no audio server every request
// fails quietly: the caller learns it from return values or the finish callback, never from a crash.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace meridan::sound {

enum class SampleType { Int16, Float32 };

// Interleaved PCM in the host's byte order.
struct PcmFormat {
    SampleType sampleType = SampleType::Float32;
    int sampleRate = 44100;
    int channels = 1;

    std::size_t bytesPerFrame() const;
};

// One open playback stream. write() blocks while the server's buffer is full, so writing paces playback.
class PcmStream {
  public:
    virtual ~PcmStream() = default;
    // Queues whole frames; false when the stream failed (the server went away).
    virtual bool write(std::span<const std::byte> frames) = 0;
    // Blocks until everything written has been played.
    virtual bool drain() = 0;
    // Drops what is buffered and not yet played.
    virtual void discard() = 0;
};

// Opens playback streams. Implementations must allow open() from several threads at once.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // nullptr when no stream can be opened (no server, format refused); *error then says why.
    virtual std::unique_ptr<PcmStream> open(const PcmFormat& format, std::string_view streamName,
                                            std::string* error) = 0;
};

// The PulseAudio simple API, one server connection per stream.
class PulseAudioOutput final : public AudioOutput {
  public:
    // server: a PulseAudio server string ("unix:/path/native"); empty means the user's default server.
    explicit PulseAudioOutput(std::string server = {}, std::string applicationName = "KT_Command");
    std::unique_ptr<PcmStream> open(const PcmFormat& format, std::string_view streamName,
                                    std::string* error) override;

  private:
    std::string server_;
    std::string applicationName_;
    std::mutex connectMutex_;
};

// A sound file opened for decoding (WAV and everything else libsndfile reads).
class SoundFile {
  public:
    // nullptr when the file cannot be opened or is no sound file libsndfile knows; *error says why.
    static std::unique_ptr<SoundFile> open(const std::filesystem::path& path, std::string* error);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // Always Float32 (libsndfile converts and normalises every encoding to [-1, 1]).
    PcmFormat format() const { return format_; }
    std::int64_t frameCount() const { return frames_; }
    // Fills up to out.size() / channels whole frames; returns how many frames were read (0 at the end).
    std::size_t read(std::span<float> out);

  private:
    SoundFile(void* handle, PcmFormat format, std::int64_t frames)
        : handle_(handle), format_(format), frames_(frames) {}
    void* handle_;
    PcmFormat format_;
    std::int64_t frames_;
};

enum class PlayOutcome {
    Played,          // every frame went to the server and was played
    Stopped,         // stopAll() or the player's end cut it short
    FileUnreadable,  // missing, unreadable, or not a sound file
    NoAudioOutput,   // no stream could be opened (no server, format refused)
    OutputFailed,    // the stream broke while playing
};
const char* describe(PlayOutcome outcome);

// Plays one file synchronously on the calling thread. `stop` is polled between small chunks.
PlayOutcome playFile(const std::filesystem::path& path, AudioOutput& output, const std::atomic<bool>& stop,
                     std::string* error = nullptr);

// What the panel asks of sound: play a file once, asynchronously; stop whatever plays.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Starts playing the file and returns at once. False when the request was not accepted (too many
    // sounds already playing, or the player is closing). Failures while playing are not errors of the
    // caller: a missing file or missing audio server just means nothing is heard.
    virtual bool play(const std::filesystem::path& file) = 0;
    // Cuts every sound that is playing now; later requests play normally.
    virtual void stopAll() = 0;
};

// Plays each file on a thread of its own, through an AudioOutput. Several sounds may play at once. The
// destructor stops and joins every sound thread, so no thread outlives the player.
class ThreadedSoundPlayer final : public SoundPlayer {
  public:
    // Called on the sound thread when a request ends. Must not call back into the player's destructor.
    using FinishedCallback = std::function<void(const std::filesystem::path&, PlayOutcome)>;
    static constexpr std::size_t kMaxConcurrentSounds = 32;

    explicit ThreadedSoundPlayer(std::shared_ptr<AudioOutput> output = std::make_shared<PulseAudioOutput>(),
                                 FinishedCallback onFinished = {});
    ~ThreadedSoundPlayer() override;
    ThreadedSoundPlayer(const ThreadedSoundPlayer&) = delete;
    ThreadedSoundPlayer& operator=(const ThreadedSoundPlayer&) = delete;

    bool play(const std::filesystem::path& file) override;
    void stopAll() override;

    // Sounds whose threads have not finished yet.
    std::size_t activeCount() const;

  private:
    struct Voice {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::thread thread;
    };
    void reapFinished();

    std::shared_ptr<AudioOutput> output_;
    FinishedCallback onFinished_;
    mutable std::mutex mutex_;
    std::list<Voice> voices_;
    bool closing_ = false;
};

}  // namespace meridan::sound
