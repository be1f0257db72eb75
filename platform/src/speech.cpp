#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <span>
#include <system_error>

namespace meridan::speech {

namespace {

// espeak-ng keeps one engine per process with global settings; every use goes through this lock.
std::mutex& engineMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Collector {
    std::vector<std::int16_t>* samples;
    const std::atomic<bool>* cancel;
};

int collectSamples(short* wav, int count, espeak_EVENT* events) {
    auto* collector = events ? static_cast<Collector*>(events->user_data) : nullptr;
    if (!collector)
        return 0;
    if (wav && count > 0)
        collector->samples->insert(collector->samples->end(), wav, wav + count);
    // A non-zero answer makes the engine abandon the rest of the text.
    return collector->cancel && collector->cancel->load() ? 1 : 0;
}

// Sample rate of the engine, or 0 when it cannot be loaded. Initialised once; called with the lock held.
int engineSampleRate() {
    static int rate = [] {
        // DONT_EXIT: without it a missing data folder ends the whole process.
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r <= 0)
            return 0;
        espeak_SetSynthCallback(collectSamples);
        return r;
    }();
    return rate;
}

std::optional<Utterance> synthesizeLocked(std::string_view text, const std::atomic<bool>* cancel) {
    const int rate = engineSampleRate();
    if (rate <= 0)
        return std::nullopt;
    Utterance out;
    out.sampleRate = rate;
    Collector collector{&out.samples, cancel};
    // Volume 100 is the engine's natural level; above it the engine amplifies and clips.
    espeak_SetParameter(espeakVOLUME, 100, 0);
    const std::string owned(text);
    const espeak_ERROR result = espeak_Synth(owned.c_str(), owned.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_AUTO, nullptr, &collector);
    if (result != EE_OK)
        return std::nullopt;
    return out;
}

constexpr std::size_t kChunkSamples = 1024;

}  // namespace

std::optional<Utterance> synthesize(std::string_view text) {
    std::lock_guard lock(engineMutex());
    return synthesizeLocked(text, nullptr);
}

const char* describe(SpeakOutcome outcome) {
    switch (outcome) {
        case SpeakOutcome::Spoken:
            return "spoken";
        case SpeakOutcome::Cancelled:
            return "cancelled";
        case SpeakOutcome::SynthesisFailed:
            return "speech synthesis unavailable";
        case SpeakOutcome::NoAudioOutput:
            return "no audio output";
        case SpeakOutcome::OutputFailed:
            return "audio output failed";
    }
    return "unknown";
}

EspeakSpeaker::EspeakSpeaker(std::shared_ptr<sound::AudioOutput> output, FinishedCallback onFinished)
    : output_(std::move(output)), onFinished_(std::move(onFinished)) {}

EspeakSpeaker::~EspeakSpeaker() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

bool EspeakSpeaker::speak(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return false;
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        queue_.emplace_back(text);
    }
    wake_.notify_one();
    return true;
}

void EspeakSpeaker::run() {
    for (;;) {
        std::string text;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_)
                return;
            text = std::move(queue_.front());
            queue_.pop_front();
        }
        const SpeakOutcome outcome = sayOne(text);
        if (onFinished_)
            onFinished_(text, outcome);
    }
}

SpeakOutcome EspeakSpeaker::sayOne(const std::string& text) {
    std::optional<Utterance> utterance;
    {
        // Synthesis is much faster than speech: the engine lock is held only while computing, not while
        // the samples play, so other speakers are not kept waiting for the audio.
        std::lock_guard lock(engineMutex());
        utterance = synthesizeLocked(text, &cancel_);
    }
    if (cancel_)
        return SpeakOutcome::Cancelled;
    if (!utterance)
        return SpeakOutcome::SynthesisFailed;

    const sound::PcmFormat format{sound::SampleType::Int16, utterance->sampleRate, 1};
    auto stream = output_->open(format, "announcement", nullptr);
    if (!stream)
        return SpeakOutcome::NoAudioOutput;
    const std::span<const std::int16_t> all(utterance->samples);
    for (std::size_t at = 0; at < all.size(); at += kChunkSamples) {
        if (cancel_) {
            stream->discard();
            return SpeakOutcome::Cancelled;
        }
        const auto piece = all.subspan(at, std::min(kChunkSamples, all.size() - at));
        if (!stream->write(std::as_bytes(piece)))
            return SpeakOutcome::OutputFailed;
    }
    return stream->drain() ? SpeakOutcome::Spoken : SpeakOutcome::OutputFailed;
}

}  // namespace meridan::speech
