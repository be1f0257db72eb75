#pragma once
// Spoken announcements with espeak-ng. Speaking is asynchronous and queued: a new text waits until the
// texts before it have been spoken. The voice is played through the sound layer's AudioOutput, so with
// no audio server speech fails as quietly as sounds do.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sound.h"

namespace meridan::speech {

// What the panel asks of speech.
class Speaker {
  public:
    virtual ~Speaker() = default;
    // Queues the text and returns at once. False when it was not queued (the speaker is closing).
    virtual bool speak(std::string_view text) = 0;
};

// Synthesised speech: mono 16-bit samples at sampleRate.
struct Utterance {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// Synthesises a text synchronously with espeak-ng at volume 100 (the engine's full, unamplified level).
// Text is taken as UTF-8 when it is valid UTF-8, else as 8-bit text. nullopt when the engine or its voice
// data cannot be loaded. Callers in one process take turns, since the engine is one per process.
std::optional<Utterance> synthesize(std::string_view text);

enum class SpeakOutcome {
    Spoken,
    Cancelled,        // the speaker was destroyed before the text was finished
    SynthesisFailed,  // espeak-ng or its voice data is unavailable
    NoAudioOutput,    // no stream could be opened
    OutputFailed,     // the stream broke while speaking
};
const char* describe(SpeakOutcome outcome);

// Speaks queued texts one after another on a worker thread of its own, which starts with the first text
// and is joined by the destructor (which cuts what is being spoken and drops what is still queued).
class EspeakSpeaker final : public Speaker {
  public:
    // Called on the worker thread when a text has been handled.
    using FinishedCallback = std::function<void(const std::string& text, SpeakOutcome)>;

    explicit EspeakSpeaker(
        std::shared_ptr<sound::AudioOutput> output = std::make_shared<sound::PulseAudioOutput>(),
        FinishedCallback onFinished = {});
    ~EspeakSpeaker() override;
    EspeakSpeaker(const EspeakSpeaker&) = delete;
    EspeakSpeaker& operator=(const EspeakSpeaker&) = delete;

    bool speak(std::string_view text) override;

  private:
    void run();
    SpeakOutcome sayOne(const std::string& text);

    std::shared_ptr<sound::AudioOutput> output_;
    FinishedCallback onFinished_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool closing_ = false;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

}  // namespace meridan::speech
