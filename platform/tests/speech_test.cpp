/*
 * Tests the speech layer in two parts: synthesize, which turns text into 16-bit samples that are
 * checked for rate, length and loudness, and EspeakSpeaker, which takes texts through speak and
 * reports each one's outcome to a callback from its worker. Outcomes collects those reports under
 * a mutex so the test thread can block until a given count has arrived. The tests without a server
 * point the PulseAudio output at a socket path inside an empty temporary folder, so every text
 * ends as NoAudioOutput. The SpeakerWithServer fixture starts one private PulseServer for the
 * whole suite and skips its tests when that server is not ready.
 */
#include "platform/speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "testsupport/pulse.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

using namespace meridan::speech;
using meridan::testsupport::PulseServer;
using meridan::testsupport::TempDir;

namespace {

// Root mean square of the samples, the loudness measure used below. Squares are summed as double,
// so 16-bit values cannot overflow, and an empty vector gives 0 instead of dividing by zero. For
// example, {300, -300} gives sqrt((90000 + 90000) / 2) = 300.
double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (auto s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

struct SynthCase {
    const char* label;
    std::string text;
};

// Lets gtest print a case by its label alone instead of dumping the struct's bytes in failure
// messages.
void PrintTo(const SynthCase& c, std::ostream* os) {
    *os << c.label;
}

class Synthesis : public testing::TestWithParam<SynthCase> {};

TEST_P(Synthesis, ProducesAudibleSpeech) {
    const auto utterance = synthesize(GetParam().text);
    ASSERT_TRUE(utterance);
    EXPECT_EQ(utterance->sampleRate, 22050);
    // At least a third of a second of sound, clearly louder than silence.
    EXPECT_GT(utterance->samples.size(), static_cast<std::size_t>(utterance->sampleRate / 3));
    // 300 is the RMS floor this test treats as clearly above silence; an all-zero buffer gives 0.
    EXPECT_GT(rms(utterance->samples), 300.0);
}

// The cases cover plain ASCII, a multi-byte sequence, a lone 8-bit byte and markup characters, and
// each only has to produce sound. The final lambda names every instance after its label, for
// example Texts/Synthesis.ProducesAudibleSpeech/utf8.
INSTANTIATE_TEST_SUITE_P(
    Texts, Synthesis,
    testing::Values(SynthCase{"plain", "Buy signal on EURUSD"},
                    SynthCase{"utf8", "Caf\xc3\xa9 news at 10:30"},
                    SynthCase{"latin1_bytes", "Caf\xe9 news at 10:30"},  // 8-bit text as terminals send it
                    SynthCase{"markup_characters", "<b>Sell</b> & hold"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Synthesis, LongerTextGivesLongerSpeechAndEmptyTextNearlyNone) {
    const auto shortOne = synthesize("Exit");
    const auto longOne = synthesize("Exit all buy sessions on the daily chart now, then hedge the rest");
    const auto empty = synthesize("");
    ASSERT_TRUE(shortOne && longOne && empty);
    // If "Exit" gives n samples, the long sentence must give more than 3n and the empty text fewer
    // than n/4 (integer division). So an empty text may still produce a short stretch of samples.
    EXPECT_GT(longOne->samples.size(), 3 * shortOne->samples.size());
    EXPECT_LT(empty->samples.size(), shortOne->samples.size() / 4);
}

// Collects what the speaker reports from its worker.
class Outcomes {
  public:
    // The callback captures this, so the Outcomes object must outlive every speaker that holds the
    // callback. The tests declare it before the speakers so that it is destroyed after them.
    EspeakSpeaker::FinishedCallback callback() {
        return [this](const std::string& text, SpeakOutcome outcome) {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(text, outcome);
            changed_.notify_all();
        };
    }
    // Blocks until at least n reports have arrived or 60 seconds have passed, then returns a copy
    // of everything seen so far. Callers check the size because a timeout returns fewer reports.
    // With n = 0 the predicate holds at once, so the call just takes a snapshot.
    std::vector<std::pair<std::string, SpeakOutcome>> waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return seen_.size() >= n; });
        return seen_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, SpeakOutcome>> seen_;
};

// The socket file is never created in the fresh temporary folder, so the output cannot connect.
// speak still accepts each text, and the worker reports the texts in the order they were given.
TEST(Speaker, WithoutAudioServerEveryTextIsHandledInOrder) {
    TempDir dir;
    Outcomes outcomes;
    EspeakSpeaker speaker(
        std::make_shared<meridan::sound::PulseAudioOutput>("unix:" + (dir.path() / "none").string()),
        outcomes.callback());
    ASSERT_TRUE(speaker.speak("first"));
    ASSERT_TRUE(speaker.speak("second"));
    ASSERT_TRUE(speaker.speak("third"));
    const auto seen = outcomes.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("first"), SpeakOutcome::NoAudioOutput));
    EXPECT_EQ(seen[1], std::make_pair(std::string("second"), SpeakOutcome::NoAudioOutput));
    EXPECT_EQ(seen[2], std::make_pair(std::string("third"), SpeakOutcome::NoAudioOutput));
}

// Two speakers share one output while another thread runs synthesize at the same time. Both
// speakers are destroyed before the final check, and all six reports must still be NoAudioOutput.
TEST(Speaker, SeveralSpeakersInOneProcessTakeTurnsSafely) {
    TempDir dir;
    Outcomes outcomes;
    auto output =
        std::make_shared<meridan::sound::PulseAudioOutput>("unix:" + (dir.path() / "none").string());
    {
        EspeakSpeaker a(output, outcomes.callback());
        EspeakSpeaker b(output, outcomes.callback());
        std::thread other([&] {
            for (int i = 0; i < 5; ++i)
                synthesize("parallel synthesis");
        });
        for (int i = 0; i < 3; ++i) {
            a.speak("from a");
            b.speak("from b");
        }
        // This wait must happen before the inner block ends. Destroying a speaker drops its queue,
        // as the last test shows, so otherwise not all six texts would be reported.
        outcomes.waitFor(6);
        other.join();
    }
    const auto seen = outcomes.waitFor(6);
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [text, outcome] : seen)
        EXPECT_EQ(outcome, SpeakOutcome::NoAudioOutput) << text;
}

class SpeakerWithServer : public testing::Test {
  protected:
    // One server serves the whole suite: it is started before the first test and stopped after the
    // last.
    static void SetUpTestSuite() { server = std::make_unique<PulseServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->ready())
            GTEST_SKIP() << "no pulseaudio program to run a private server";
    }
    static std::unique_ptr<PulseServer> server;
};
std::unique_ptr<PulseServer> SpeakerWithServer::server;

TEST_F(SpeakerWithServer, QueuedTextsAreSpokenInOrderAndHeardOnTheSink) {
    meridan::testsupport::PeakWatch sink(server->server());
    ASSERT_TRUE(sink.ok());

    Outcomes outcomes;
    {
        EspeakSpeaker speaker(std::make_shared<meridan::sound::PulseAudioOutput>(server->server()),
                              outcomes.callback());
        ASSERT_TRUE(speaker.speak("one"));
        ASSERT_TRUE(speaker.speak("two"));
        const auto seen = outcomes.waitFor(2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], std::make_pair(std::string("one"), SpeakOutcome::Spoken));
        EXPECT_EQ(seen[1], std::make_pair(std::string("two"), SpeakOutcome::Spoken));
    }
    // The peak that stop returns must exceed 2000, the same level the next test uses to decide
    // that speech is heard.
    EXPECT_GT(sink.stop(), 2000);
}

TEST_F(SpeakerWithServer, DestroyingTheSpeakerCutsTheCurrentTextAndDropsTheQueue) {
    meridan::testsupport::PulseRecorder recorder(server->server());
    ASSERT_TRUE(recorder.ok());
    Outcomes outcomes;
    std::string longText;
    for (int i = 0; i < 20; ++i)
        longText += "The market is moving sideways while traders wait for the news. ";
    {
        EspeakSpeaker speaker(std::make_shared<meridan::sound::PulseAudioOutput>(server->server()),
                              outcomes.callback());
        ASSERT_TRUE(speaker.speak(longText));
        ASSERT_TRUE(speaker.speak("never spoken"));
        // Wait until the long text is being heard (bounded), so it is surely cut in the middle.
        bool heard = false;
        // Polls at most 200 reads of 0.1 seconds each, about 20 seconds in all, until a peak above
        // 2000 shows that the long text is playing.
        for (int i = 0; i < 200 && !heard; ++i)
            heard = meridan::testsupport::peakOf(recorder.read(0.1)) > 2000;
        ASSERT_TRUE(heard);
    }
    // The long text takes about a minute to speak; it was cut, and the queued text never started.
    const auto seen = outcomes.waitFor(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, SpeakOutcome::Cancelled);
}

}  // namespace
