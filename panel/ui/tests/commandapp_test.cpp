/*
 * Tests the command application's start-up and shut-down through CCommandApp with fake services.
 * It covers command-line parsing, the main window over a temporary home with two terminals, the
 * find and replace histories kept in settings, the error box for a missing symbol table, and
 * forwarding from a second running copy. A global environment points all settings at a temporary
 * folder before any test runs, and the fixture clears them, so each test starts without saved
 * state. A last test drives the real threaded sound player and speech speaker against a capturing
 * audio output.
 */
#include "panel/ui/commandapp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include <gtest/gtest.h>

#include "panel/ui/edit_history.h"
#include "platform/sound.h"
#include "platform/speech.h"
#include "testsupport/process.h"
#include "ui_test_support.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
using meridan::InstanceRequest;
using meridan::SingleInstance;

// Every settings file of this program goes to a private folder, never to the user's profile.
class SettingsSandbox : public ::testing::Environment {
  public:
    void SetUp() override {
        // QTemporaryDir creates its folder on construction; if that failed, the environment stops
        // here.
        ASSERT_TRUE(dir_.isValid());
        // Both the native and the INI user-scope paths go to the temporary folder, so settings
        // stay inside it whichever format is in use.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        // The profile key the program sets at start-up, so the tests' own settings land in the same file.
        QCoreApplication::setOrganizationName(kProfileCompany);
        QCoreApplication::setApplicationName(kProgramName);
    }

  private:
    // The folder and its contents are removed when the environment is destroyed.
    QTemporaryDir dir_;
};
// gtest takes ownership of the environment; holding the returned pointer in a namespace-scope
// constant registers it during static initialisation, before any test runs.
const auto* const kSandbox = ::testing::AddGlobalTestEnvironment(new SettingsSandbox);

// One command line: ok says whether it must parse, and home and request are checked only when it
// does.
struct CommandLineCase {
    const char* name;
    QStringList arguments;
    bool ok;
    QString home;
    InstanceRequest request;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, IsReadOrRefused) {
    QString error;
    // The program name goes first as argv[0], so each case's arguments are what follows it.
    const auto options = parseCommandLine(QStringList{"KT_Command"} + GetParam().arguments, &error);
    ASSERT_EQ(options.has_value(), GetParam().ok) << error.toStdString();
    if (!options) {
        // A refused line must come with a message.
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    EXPECT_EQ(options->home, GetParam().home);
    EXPECT_EQ(options->request, GetParam().request);
}

// --home takes its folder either as the next argument or after "=", and one plain argument is a
// file to open. A missing or empty folder, a second file, or an unknown option is refused.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(CommandLineCase{"Nothing", {}, true, {}, {}},
                      CommandLineCase{"Home", {"--home", "/srv/panel"}, true, "/srv/panel", {}},
                      CommandLineCase{"HomeWithEquals", {"--home=/srv/panel"}, true, "/srv/panel", {}},
                      CommandLineCase{
                          "OpenFile", {"notes.txt"}, true, {}, {InstanceRequest::Kind::Open, "notes.txt"}},
                      CommandLineCase{"HomeWithoutFolder", {"--home"}, false, {}, {}},
                      CommandLineCase{"EmptyHome", {"--home", ""}, false, {}, {}},
                      CommandLineCase{"TwoFiles", {"a", "b"}, false, {}, {}},
                      CommandLineCase{"UnknownOption", {"--port", "5"}, false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sound and speech that record what they are asked.
class RecordingPlayer final : public meridan::sound::SoundPlayer {
  public:
    bool play(const std::filesystem::path&) override { return true; }
    void stopAll() override {}
};
class RecordingSpeaker final : public meridan::speech::Speaker {
  public:
    bool speak(std::string_view) override { return true; }
};

class Application : public ::testing::Test {
  protected:
    // TempHome is given two terminal lines, so the main window is expected to show two pages.
    Application() : home({"T1,5001", "T2,5002"}) {
        QSettings settings;
        // Clears whatever an earlier test left in the sandboxed settings.
        settings.clear();
        options.home = QString::fromStdString(home.path());
        options.instanceDirectory = runtime.path();
        // The app owns the link; the fixture keeps a raw pointer to drive it and logs its creation
        // in the same log the fake link and the message box write to.
        services.makeLink = [this] {
            auto link = std::make_unique<FakeLink>(&log);
            this->link = link.get();
            log.push_back("link made");
            return link;
        };
        services.makeSoundPlayer = [] { return std::make_unique<RecordingPlayer>(); };
        services.makeSpeaker = [] { return std::make_unique<RecordingSpeaker>(); };
        services.makeTrace = [] { return std::make_unique<MemoryTrace>(); };
        // Message boxes become log lines of the form "box title: text" instead of windows.
        services.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            log.push_back("box " + title.toStdString() + ": " + text.toStdString());
        };
    }

    TempHome home;
    QTemporaryDir runtime;
    AppOptions options;
    AppServices services;
    std::vector<std::string> log;
    FakeLink* link = nullptr;
};

TEST_F(Application, StartsTheWindowOverTheHomeTableAndShutsTheLinkDownAtExit) {
    // The names are cleared first so the checks below show InitInstance setting them.
    QCoreApplication::setOrganizationName({});
    QCoreApplication::setApplicationName({});
    CCommandApp app(options, services);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.instanceRole(), SingleInstance::Role::Primary);
    EXPECT_EQ(QCoreApplication::organizationName(), "Local AppWizard-Generated Applications");
    EXPECT_EQ(QCoreApplication::applicationName(), "KT_Command");
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_EQ(app.mainWindow()->pageCount(), 2u);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->starts, 1);
    // Connecting port 5002 reaches the second terminal, whose page then shows its name and state.
    link->connect(5002);
    EXPECT_EQ(app.mainWindow()->page(1)->statusLine()->text(), "T2 Connected");
    app.ExitInstance();
    EXPECT_EQ(app.mainWindow(), nullptr);
    // Only the creation and the shutdown are logged, so no message box came up.
    EXPECT_EQ(log, (std::vector<std::string>{"link made", "shutdown"}));
}

TEST_F(Application, HistoriesAreReadAtStartAndWrittenAtExit) {
    {
        QSettings settings;
        settings.beginGroup("EDIT");
        settings.setValue("FINDSTRINGCOUNT", 150);
        // Every stored entry begins with two spaces, which reading drops.
        for (int i = 0; i < 150; ++i)
            settings.setValue(QString("FINDSTRING%1").arg(i), QString("  find %1").arg(i));
        settings.setValue("FINDSTRING3", "   ");  // blank: left out
        settings.setValue("REPLACESTRINGCOUNT", 2);
        settings.setValue("REPLACESTRING0", "R_A");
        settings.setValue("REPLACESTRING1", "R_B");
        settings.setValue("REPLACESTRING2", "beyond the count");
    }
    {
        CCommandApp app(options, services);
        ASSERT_TRUE(app.InitInstance());
        const EditHistory& history = app.history();
        ASSERT_EQ(history.find.size(), 99);  // entries 0..99, one of them blank
        EXPECT_EQ(history.find[0], "find 0");
        // With the blank entry 3 left out, stored entry 4 moves up to place 3.
        EXPECT_EQ(history.find[3], "find 4");
        EXPECT_EQ(history.find.back(), "find 99");
        // REPLACESTRING2 lies beyond its count of 2 and is not read.
        EXPECT_EQ(history.replace, QStringList({"R_A", "R_B"}));
        app.history().replace.append("R_C");
        app.ExitInstance();
    }
    QSettings settings;
    settings.beginGroup("EDIT");
    // At exit the 99 kept entries are rewritten from 0. The stored blank at 3 is replaced by "find
    // 4", and entries from 99 on are removed.
    EXPECT_EQ(settings.value("FINDSTRINGCOUNT").toInt(), 99);
    EXPECT_EQ(settings.value("FINDSTRING3").toString(), "find 4");
    EXPECT_FALSE(settings.contains("FINDSTRING99"));
    EXPECT_FALSE(settings.contains("FINDSTRING149"));
    // The appended R_C raises the replace count to 3.
    EXPECT_EQ(settings.value("REPLACESTRINGCOUNT").toInt(), 3);
    EXPECT_EQ(settings.value("REPLACESTRING2").toString(), "R_C");
}

TEST_F(Application, MissingTableIsShownInItsErrorBox) {
    // Without the symbol table, loading the home fails.
    QFile::remove(QString::fromStdString(home.path() + "/experts/files/MR_Symbols.csv"));
    CCommandApp app(options, services);
    ASSERT_TRUE(app.InitInstance());
    // The failure is reported once through the messageBox service, after the link is made, and
    // start-up still succeeds with no pages.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "link made");
    EXPECT_EQ(log[1], "box MR_Command Error: Can't open Symbol File  " + home.path() +
                          "/experts/files/MR_Symbols.csv");
    EXPECT_EQ(app.mainWindow()->pageCount(), 0u);
}

TEST_F(Application, SecondStartForwardsItsRequestAndTheFirstComesToTheFront) {
    CCommandApp app(options, services);
    ASSERT_TRUE(app.InitInstance());
    // Minimising first lets the test see the window brought back when the second copy asks.
    app.mainWindow()->showMinimized();
    WAIT_TRUE(app.mainWindow()->isMinimized(), 5000);

    meridan::testsupport::ChildOptions secondOptions;
    // The child gets the same runtime folder the first copy was given as its instance directory,
    // and the offscreen platform so it needs no display.
    secondOptions.environment = {"XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "QT_QPA_PLATFORM=offscreen"};
    meridan::testsupport::ChildProcess second({KT_COMMAND_PROGRAM, "--home", home.path()}, secondOptions);
    ASSERT_TRUE(second.started());
    // The first copy answers from its event loop while the second one waits.
    WAIT_TRUE(!second.running(), 20000);
    // Exit code 0 means the second copy handed over its request; its log is printed if the check
    // fails.
    EXPECT_EQ(second.wait(std::chrono::milliseconds(0)), 0) << second.log();
    WAIT_TRUE(!app.mainWindow()->isMinimized(), 5000);
    EXPECT_TRUE(app.mainWindow()->isVisible());
}

TEST(PlatformAnnouncementsWiring, SoundsAndSpeechReachTheRealLayers) {
    // An audio output that keeps what is played, so the real player and speaker can be observed without a
    // sound server.
    struct Captured {
        // The player and speaker may write from threads other than the test's, so the byte count
        // is kept under a mutex.
        std::mutex mutex;
        std::size_t bytes = 0;
    };
    class CaptureStream final : public meridan::sound::PcmStream {
      public:
        explicit CaptureStream(Captured& c) : c_(c) {}
        // Only the size of each write is kept.
        bool write(std::span<const std::byte> frames) override {
            const std::lock_guard lock(c_.mutex);
            c_.bytes += frames.size();
            return true;
        }
        bool drain() override { return true; }
        void discard() override {}

      private:
        Captured& c_;
    };
    class CaptureOutput final : public meridan::sound::AudioOutput {
      public:
        explicit CaptureOutput(Captured& c) : c_(c) {}
        std::unique_ptr<meridan::sound::PcmStream> open(const meridan::sound::PcmFormat&, std::string_view,
                                                        std::string*) override {
            // Every open returns a fresh stream over the same capture; format, name and error
            // output are ignored.
            return std::make_unique<CaptureStream>(c_);
        }

      private:
        Captured& c_;
    };

    QTemporaryDir dir;
    // A short WAV file: 16-bit mono silence with a click.
    const QString wav = dir.filePath("sounds/alert.wav");
    QDir(dir.path()).mkpath("sounds");
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 800 samples of two bytes each.
        const quint32 samples = 800;
        QByteArray data(static_cast<qsizetype>(samples * 2), '\0');
        data[200] = 0x7f;
        auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        // Standard RIFF/WAVE layout: the RIFF size counts the 36 bytes of "WAVE", the fmt chunk
        // and the data header, plus the data. Then come a 16-byte fmt chunk for PCM (1), one
        // channel, 8000 samples a second, 16000 bytes a second, 2-byte frames and 16 bits per
        // sample, and finally the data chunk.
        file.write("RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                   le32(16000) + le16(2) + le16(16) + "data" + le32(static_cast<quint32>(data.size())) +
                   data);
    }

    Captured soundCapture;
    Captured speechCapture;
    std::promise<meridan::sound::PlayOutcome> played;
    std::promise<meridan::speech::SpeakOutcome> spoken;
    meridan::sound::ThreadedSoundPlayer player(
        std::make_shared<CaptureOutput>(soundCapture),
        [&](const std::filesystem::path&, meridan::sound::PlayOutcome outcome) {
            // A promise can be set only once, so a second call of either callback would throw
            // std::future_error.
            played.set_value(outcome);
        });
    meridan::speech::EspeakSpeaker speaker(
        std::make_shared<CaptureOutput>(speechCapture),
        [&](const std::string&, meridan::speech::SpeakOutcome outcome) { spoken.set_value(outcome); });

    // The page asks through the panel's logic: a SOUND text plays the file, a NEWS text is spoken.
    PlatformAnnouncements announcements(player, speaker);
    PanelFixture panel({"T1,5001"});
    panel.model().setAnnouncer(&announcements);
    const auto connection = panel.link->connect(5001);
    // The sound file is looked up under the terminal path, here dir/sounds/alert.wav.
    panel.model().page(0).info.terminalPath = dir.path().toStdString();
    // News speech must be switched on for the NEWS text to be spoken.
    panel.model().page(0).sounds.news = true;
    panel.link->receive(connection, "*SOUND File = [alert.wav] *");
    panel.link->receive(connection, "*NEWS Description = [Rates unchanged] *");

    auto playedFuture = played.get_future();
    auto spokenFuture = spoken.get_future();
    ASSERT_EQ(playedFuture.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(playedFuture.get(), meridan::sound::PlayOutcome::Played);
    // Each of the 800 samples is expected at the output as one float.
    EXPECT_EQ(soundCapture.bytes, 800u * sizeof(float));
    ASSERT_EQ(spokenFuture.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(spokenFuture.get(), meridan::speech::SpeakOutcome::Spoken);
    // More than 1000 bytes shows that audio was actually synthesised for the text.
    EXPECT_GT(speechCapture.bytes, 1000u);
    // The announcer is detached before the player, speaker and captures go out of scope.
    panel.model().setAnnouncer(nullptr);
}

}  // namespace
