/*
 * Tests sound decoding and playback. Files written with libsndfile in several formats are read
 * back through SoundFile in small pieces and compared sample by sample. Unreadable files and an
 * unreachable server must each be reported with their own outcome, and ThreadedSoundPlayer is
 * driven from many threads. WithServer tests play into a private PulseAudio server shared by the
 * suite and check what reached its sink, or are skipped when no server can be started; the other
 * tests point PulseAudioOutput at a socket path in a temporary folder where no server exists.
 */
#include "platform/sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "testsupport/pulse.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

namespace fs = std::filesystem;
using namespace meridan::sound;
using meridan::testsupport::PulseServer;
using meridan::testsupport::TempDir;

namespace {

// Writes a sound file whose sample k of channel c is valueAt(k, c).
bool writeSoundFile(const fs::path& path, int format, int channels, int rate, int frames) {
    // Samples are interleaved, so frame k takes indices k*channels to k*channels+channels-1, and
    // libsndfile converts the floats to the requested encoding.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // A sawtooth with a period of 50 frames, scaled per channel: k=0 and c=0 with two channels
    // gives -25/50*1/2 = -0.25, and only the last channel reaches a magnitude of 0.5, so no
    // encoding clips.
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(k * channels + c)] =
                static_cast<float>((k % 50) - 25) / 50.0f * (c + 1) / channels;
    const auto written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    // A short write counts as failure, so a test never compares against frames that were not
    // stored.
    return written == frames;
}

// Must stay the same formula as in writeSoundFile, since Decode compares every decoded sample
// against it.
float expectedSample(int k, int c, int channels) {
    return static_cast<float>((k % 50) - 25) / 50.0f * (c + 1) / channels;
}

// A tone loud enough to be told from silence after the server has resampled and mixed it.
bool writeTone(const fs::path& path, double seconds) {
    const int rate = 44100;
    // For example, 0.5 s at 44100 Hz gives 22050 frames.
    const int frames = static_cast<int>(seconds * rate);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    // An amplitude of 0.5 is about half of full scale, which the sink test's threshold relies on.
    for (int k = 0; k < frames; ++k)
        samples[static_cast<std::size_t>(k)] = 0.5f * std::sin(2 * M_PI * 440.0 * k / rate);
    const auto written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return written == frames;
}

struct DecodeCase {
    const char* label;
    const char* fileName;
    int format;
    int channels;
    int rate;
    float tolerance;  // quantisation of the encoding
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.label;
}

class Decode : public testing::TestWithParam<DecodeCase> {
  protected:
    TempDir dir;
};

TEST_P(Decode, ReadsBackWhatWasWrittenInPieces) {
    const auto& c = GetParam();
    const int frames = 1000;
    const fs::path path = dir.path() / c.fileName;
    ASSERT_TRUE(writeSoundFile(path, c.format, c.channels, c.rate, frames));

    std::string error;
    auto file = SoundFile::open(path, &error);
    ASSERT_TRUE(file) << error;
    // Whatever the encoding, SoundFile must deliver float samples at the file's own rate and
    // channel count.
    EXPECT_EQ(file->format().sampleType, SampleType::Float32);
    EXPECT_EQ(file->format().sampleRate, c.rate);
    EXPECT_EQ(file->format().channels, c.channels);
    EXPECT_EQ(file->frameCount(), frames);

    // An odd piece size that does not divide the file, with room for a partial frame that must not be used.
    std::vector<float> piece(static_cast<std::size_t>(7 * c.channels + c.channels - 1));
    std::vector<float> all;
    // The piece holds seven frames plus channels-1 spare floats, and read returns a count of
    // frames, 0 at the end: 1000 frames give 142 full pieces of 7 and a last piece of 6, and the
    // spare floats never make up a frame.
    while (std::size_t got = file->read(piece)) {
        ASSERT_LE(got, 7u);
        // Only the got complete frames are kept; anything after them in piece is stale data from
        // earlier reads.
        all.insert(all.end(), piece.begin(), piece.begin() + static_cast<long>(got) * c.channels);
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(frames * c.channels));
    for (int k = 0; k < frames; ++k)
        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_NEAR(all[static_cast<std::size_t>(k * c.channels + ch)], expectedSample(k, ch, c.channels),
                        c.tolerance)
                << "frame " << k << " channel " << ch;
    // Once the end is reached, further reads must keep returning nothing.
    EXPECT_EQ(file->read(piece), 0u);
}

// The tolerances follow the encodings: 8-bit steps are about 1/128, 16-bit steps about 1/32768,
// and float stores the values exactly.
INSTANTIATE_TEST_SUITE_P(
    Formats, Decode,
    testing::Values(
        DecodeCase{"wav_pcm16_mono_8k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1e-4f},
        DecodeCase{"wav_pcm24_stereo_44k", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 1e-6f},
        DecodeCase{"wav_pcm_u8_mono", "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025, 1e-2f},
        DecodeCase{"wav_float_6ch_48k", "d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, 48000, 0.0f},
        DecodeCase{"aiff_pcm16_stereo", "e.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 22050, 1e-4f},
        DecodeCase{"flac_stereo", "f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 1e-4f}),
    [](const auto& info) { return std::string(info.param.label); });

struct UnreadableCase {
    const char* label;
    const char* fileName;
    const char* content;  // nullptr: the file is not created
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.label;
}

class Unreadable : public testing::TestWithParam<UnreadableCase> {
  protected:
    TempDir dir;
};

TEST_P(Unreadable, IsReportedNotPlayed) {
    const auto& c = GetParam();
    const fs::path path = dir.path() / c.fileName;
    // A null content leaves the file absent, while an empty string creates an empty file.
    if (c.content)
        std::ofstream(path, std::ios::binary) << c.content;

    std::string error;
    EXPECT_FALSE(SoundFile::open(path, &error));
    EXPECT_FALSE(error.empty());

    // No server is needed to find out: the file is looked at before any stream is opened.
    PulseAudioOutput output("unix:" + (dir.path() / "no-server").string());
    std::atomic<bool> stop{false};
    error.clear();
    // FileUnreadable rather than NoAudioOutput shows that the file is examined before the missing
    // server is noticed.
    EXPECT_EQ(playFile(path, output, stop, &error), PlayOutcome::FileUnreadable);
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Unreadable,
    testing::Values(UnreadableCase{"missing", "none.wav", nullptr}, UnreadableCase{"empty", "empty.wav", ""},
                    UnreadableCase{"text", "text.wav", "not a sound file\r\n"},
                    UnreadableCase{"truncated_header", "cut.wav", "RIFF\x24\x08\0\0WAVEfmt "}),
    [](const auto& info) { return std::string(info.param.label); });

// A directory path must be refused too; only the failure is checked, not the message.
TEST(Unreadable, FolderIsNoSoundFile) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(SoundFile::open(dir.path(), &error));
}

TEST(NoServer, StreamOpenFailsCleanlyAndPlayReportsIt) {
    TempDir dir;
    const fs::path wav = dir.path() / "tone.wav";
    // A real, readable file, so the only thing missing in this test is the server.
    ASSERT_TRUE(writeTone(wav, 0.1));
    PulseAudioOutput output("unix:" + (dir.path() / "no-server").string());

    std::string error;
    EXPECT_FALSE(output.open(PcmFormat{SampleType::Int16, 22050, 1}, "x", &error));
    EXPECT_NE(error.find("cannot open audio stream"), std::string::npos) << error;

    std::atomic<bool> stop{false};
    // With a good file and no server, playFile must report NoAudioOutput rather than
    // FileUnreadable.
    EXPECT_EQ(playFile(wav, output, stop, &error), PlayOutcome::NoAudioOutput);
}

TEST(NoServer, ImpossibleFormatsAreRefusedBeforeConnecting) {
    TempDir dir;
    PulseAudioOutput output("unix:" + (dir.path() / "no-server").string());
    // A rate of 0, zero channels and 33 channels are each refused with the format error, not the
    // connection error.
    for (const PcmFormat& format :
         {PcmFormat{SampleType::Float32, 0, 1}, PcmFormat{SampleType::Float32, 44100, 0},
          PcmFormat{SampleType::Int16, 44100, 33}}) {
        std::string error;
        EXPECT_FALSE(output.open(format, "x", &error));
        EXPECT_NE(error.find("unsupported sample format"), std::string::npos) << error;
    }
}

// Collects what the player reports from its threads.
class Outcomes {
  public:
    // The callback runs on the player's threads, so each outcome is appended under the mutex
    // before the waiters are woken.
    ThreadedSoundPlayer::FinishedCallback callback() {
        return [this](const fs::path& path, PlayOutcome outcome) {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(path, outcome);
            changed_.notify_all();
        };
    }
    // Waits (bounded, for slow machines) until n outcomes have arrived.
    std::vector<std::pair<fs::path, PlayOutcome>> waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        // After 60 s it gives up and returns whatever has arrived, so callers check the size
        // themselves.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return seen_.size() >= n; });
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<fs::path, PlayOutcome>> seen_;
};

TEST(ThreadedPlayer, ConcurrentRequestsFromManyThreadsEachEndOnce) {
    TempDir dir;
    const fs::path good = dir.path() / "tone.wav";
    ASSERT_TRUE(writeTone(good, 0.05));
    const fs::path missing = dir.path() / "missing.wav";
    // Outcomes is declared before the player so that the pointer the callback captures stays valid
    // until the player is gone.
    Outcomes outcomes;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 6;
    {
        ThreadedSoundPlayer player(
            std::make_shared<PulseAudioOutput>("unix:" + (dir.path() / "none").string()),
            outcomes.callback());
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t)
            callers.emplace_back([&, t] {
                // (i + t) % 2 alternates between the two paths, so the 24 requests split 12 and
                // 12, and every play must be accepted.
                for (int i = 0; i < kPerThread; ++i)
                    EXPECT_TRUE(player.play((i + t) % 2 ? good : missing));
            });
        for (auto& c : callers)
            c.join();
        // Waiting inside the block lets the outcomes arrive while the player still exists; the
        // exact count checked after destruction shows that tearing the player down added none and
        // lost none.
        outcomes.waitFor(kThreads * kPerThread);
    }
    const auto seen = outcomes.waitFor(kThreads * kPerThread);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // With the unreachable server, every good file must end as NoAudioOutput and every missing one
    // as FileUnreadable.
    for (const auto& [path, outcome] : seen)
        EXPECT_EQ(outcome, path == good ? PlayOutcome::NoAudioOutput : PlayOutcome::FileUnreadable) << path;
}

class WithServer : public testing::Test {
  protected:
    // One server for the whole suite, started once; SetUp skips each test when it is not ready.
    static void SetUpTestSuite() { server = std::make_unique<PulseServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->ready())
            GTEST_SKIP() << "no pulseaudio program to run a private server";
    }
    static std::unique_ptr<PulseServer> server;
    TempDir dir;
};
std::unique_ptr<PulseServer> WithServer::server;

TEST_F(WithServer, PlayedToneReachesTheSink) {
    const fs::path wav = dir.path() / "tone.wav";
    ASSERT_TRUE(writeTone(wav, 0.5));
    // The watch is opened before playing so the start of the tone is not missed.
    meridan::testsupport::PeakWatch sink(server->server());
    ASSERT_TRUE(sink.ok());
    Outcomes outcomes;
    {
        ThreadedSoundPlayer player(std::make_shared<PulseAudioOutput>(server->server()), outcomes.callback());
        ASSERT_TRUE(player.play(wav));
        // The outcome must be Played before the player is destroyed at the end of the block.
        const auto seen = outcomes.waitFor(1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].second, PlayOutcome::Played);
    }
    // Half scale is 16384; the sink mixes and converts, so only a clear signal is required.
    EXPECT_GT(sink.stop(), 4000);
}

TEST_F(WithServer, StopAllCutsPlayingSoundsAndLaterSoundsStillPlay) {
    const fs::path longTone = dir.path() / "long.wav";
    const fs::path shortTone = dir.path() / "short.wav";
    ASSERT_TRUE(writeTone(longTone, 30.0));
    ASSERT_TRUE(writeTone(shortTone, 0.1));
    Outcomes outcomes;
    ThreadedSoundPlayer player(std::make_shared<PulseAudioOutput>(server->server()), outcomes.callback());
    ASSERT_TRUE(player.play(longTone));
    ASSERT_TRUE(player.play(longTone));
    // stopAll comes right after two plays of a 30 s tone, so both must end Stopped long before
    // they could finish on their own.
    player.stopAll();
    auto seen = outcomes.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, PlayOutcome::Stopped);
    EXPECT_EQ(seen[1].second, PlayOutcome::Stopped);

    // A later play must still work and end Played, so stopAll must not leave the player unusable.
    ASSERT_TRUE(player.play(shortTone));
    seen = outcomes.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].second, PlayOutcome::Played);
}

TEST_F(WithServer, TooManySoundsAtOnceAreRefusedAndDestructorStopsTheRest) {
    const fs::path longTone = dir.path() / "long.wav";
    ASSERT_TRUE(writeTone(longTone, 30.0));
    Outcomes outcomes;
    {
        ThreadedSoundPlayer player(std::make_shared<PulseAudioOutput>(server->server()), outcomes.callback());
        // Every slot is filled with a tone too long to end during the test; the next play is
        // refused and the active count stays at the limit.
        for (std::size_t i = 0; i < ThreadedSoundPlayer::kMaxConcurrentSounds; ++i)
            ASSERT_TRUE(player.play(longTone));
        EXPECT_FALSE(player.play(longTone));
        EXPECT_EQ(player.activeCount(), ThreadedSoundPlayer::kMaxConcurrentSounds);
    }
    // The destructor has joined every thread, so every outcome is in and each one was cut short.
    const auto seen = outcomes.waitFor(0);
    ASSERT_EQ(seen.size(), ThreadedSoundPlayer::kMaxConcurrentSounds);
    for (const auto& [path, outcome] : seen)
        EXPECT_EQ(outcome, PlayOutcome::Stopped);
}

}  // namespace
