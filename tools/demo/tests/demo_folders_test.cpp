/*
 * Checks the demo folder builder end to end in a temporary directory. The fixture points
 * DemoOptions at a "demo" folder with two ports, and at the simulator, rules library and install
 * kit the build names. make() builds the folders. The tests then read every file back through the
 * panel's, designer's and simulator's own loaders, and check a second run over the same root,
 * refused options, a missing library, and the WAV and terminal.ini builders on their own.
 */
#include "demo/demo_folders.h"

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "designer/catalogs.h"
#include "designer/engines_file.h"
#include "designer/terminal_files.h"
#include "designer/vocabulary.h"
#include "panel/terminal_table.h"
#include "platform/textfile.h"
#include "termsim/config.h"
#include "termsim/rules_host.h"
#include "termsim/signal_filters.h"
#include "termsim/terminal_folder.h"
#include "testsupport/tempdir.h"

namespace meridan::demo {
namespace {

namespace fs = std::filesystem;

class TempRoot : public testsupport::TempDir {
  public:
    TempRoot() : TempDir("demo-folders") {}
};

// Each test starts with two ports, so make() gives terminals T1 and T2 beside a "home" folder
// under options.root.
class DemoFolders : public ::testing::Test {
  protected:
    TempRoot temp;
    DemoOptions options;

    void SetUp() override {
        options.root = temp.path() / "demo";
        options.ports = {6101, 6102};
        options.simulator = TERMSIM_PROGRAM;
        options.rulesLibrary = MR_ENTRYRULES_LIBRARY;
        options.installKit = MERIDAN_INSTALL_KIT;
    }

    // The progress text is collected and dropped. An error fails the test here and prints only the
    // first message.
    void make() {
        std::ostringstream progress;
        const auto errors = makeDemoFolders(options, progress);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    // Terminal folders are named from 1 up, so terminal(1) is root/T1.
    fs::path terminal(int n) const { return options.root / ("T" + std::to_string(n)); }
};

// Everything the panel and the simulator read from the folders loads as written, with no line mended.
TEST_F(DemoFolders, ThePanelAndTheTerminalsReadEveryFile) {
    make();
    // The symbols table pairs each terminal's name with its port in the order of options.ports.
    const auto symbols = panel::loadSymbolsFile(panel::symbolsFilePath((options.root / "home").string()));
    ASSERT_TRUE(symbols.ok) << symbols.error;
    EXPECT_TRUE(symbols.table.issues.empty());
    EXPECT_EQ(symbols.table.entries,
              (std::vector<panel::TerminalEntry>{{"T1 EURUSD", 6101}, {"T2 GBPUSD", 6102}}));

    for (int n : {1, 2}) {
        SCOPED_TRACE("T" + std::to_string(n));
        const std::string folder = terminal(n).string();
        const auto engines =
            designer::loadEnginesFile(designer::terminalFilePath(folder, designer::kEnginesFileName));
        ASSERT_TRUE(engines.ok) << engines.error;
        EXPECT_TRUE(engines.content.issues.empty());
        EXPECT_GE(engines.content.engines.size(), 4u);
        for (const auto& e : engines.content.engines) {
            const auto operation =
                designer::codeOfName(designer::Vocabulary::Operation, e.field(designer::B_OPERATION));
            const auto rule =
                designer::codeOfName(designer::Vocabulary::RuleLetter, e.field(designer::B_STARTRULE));
            // The operation must be one of codes 0 to 2, and the start rule one of the entry-rule
            // letters.
            EXPECT_TRUE(operation && *operation <= 2) << e.field(designer::B_NAME);
            EXPECT_TRUE(rule && *rule >= 0 && *rule < designer::kEntryRuleCount) << e.field(designer::B_NAME);
        }

        designer::Catalogs catalogs;
        // All three catalogs load into one Catalogs, because signal links refer to objects from
        // the other files.
        for (const auto& load :
             {designer::loadObjectsFile(catalogs,
                                        designer::terminalFilePath(folder, designer::kObjectsFileName)),
              designer::loadSignalsFile(catalogs,
                                        designer::terminalFilePath(folder, designer::kSignalsFileName)),
              designer::loadObjSignalsFile(
                  catalogs, designer::terminalFilePath(folder, designer::kObjSignalsFileName))}) {
            EXPECT_TRUE(load.ok) << load.error;
            EXPECT_TRUE(load.issues.empty()) << load.issues.front().text;
        }
        EXPECT_EQ(catalogs.objects().size(), termsim::catalogObjects().size());

        const auto filtersText =
            textfile::read(terminal(n) / termsim::kFilesFolder / termsim::kSignalFiltersFileName);
        ASSERT_TRUE(filtersText);
        const auto filters = termsim::parseSignalFilters(*filtersText, catalogs);
        EXPECT_TRUE(filters.issues.empty()) << filters.issues.front();
        EXPECT_EQ(filters.rows, 8u);
        // Every filter names a signal its object gives, so the terminal can announce it.
        for (const auto& [object, signal, period] : filters.cells) {
            const auto linked = catalogs.linkedSignals(*catalogs.objectByNumber(object));
            EXPECT_TRUE(
                std::any_of(linked.begin(), linked.end(), [&](const auto* s) { return s->number == signal; }))
                << object << "/" << signal;
        }

        // At 22050 Hz mono, 5512 frames are a quarter second (22050 × 0.25 = 5512.5, cut to 5512).
        for (const auto name : termsim::soundFileNames()) {
            SF_INFO info{};
            SNDFILE* sound = sf_open((terminal(n) / termsim::kSoundsFolder / name).c_str(), SFM_READ, &info);
            ASSERT_NE(sound, nullptr) << name << ": " << sf_strerror(nullptr);
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.samplerate, 22050);
            EXPECT_EQ(info.frames, 5512);
            sf_close(sound);
        }

        const auto settings = textfile::read(terminal(n) / termsim::kSettingsFileName);
        ASSERT_TRUE(settings);
        const auto resolved = termsim::resolveSettings({}, terminal(n), settings);
        EXPECT_EQ(resolved.error, "");
        EXPECT_TRUE(resolved.warnings.empty());
        EXPECT_EQ(resolved.settings.panel, (termsim::PanelAddress{"127.0.0.1", 6100 + n}));
        EXPECT_EQ(resolved.settings.terminal.name,
                  symbols.table.entries[static_cast<std::size_t>(n - 1)].name);

        // The terminal is a byte-for-byte executable copy of the simulator. The rules library must
        // load through the same dlopen path the terminal uses.
        EXPECT_EQ(::access((terminal(n) / "terminal.exe").c_str(), X_OK), 0);
        EXPECT_EQ(textfile::readBytes(terminal(n) / "terminal.exe"), textfile::readBytes(TERMSIM_PROGRAM));
        const auto rules = termsim::RulesHost::load(terminal(n) / termsim::kRulesLibraryName);
        EXPECT_TRUE(rules.loaded()) << rules.error();
        EXPECT_TRUE(fs::exists(terminal(n) / "experts/files/rules/Output/MR_EntryRules.so"));
        EXPECT_TRUE(fs::exists(terminal(n) / "experts/files/rules/input/makefile"));
        EXPECT_TRUE(fs::exists(terminal(n) / "experts/files/rules/input/R_R.cpp"));
    }
}

// A second run over an existing root must keep the trader's rule source, restore a damaged engines
// file, and add T3 for the third port.
TEST_F(DemoFolders, RunningAgainRefreshesButKeepsTheTradersRules) {
    make();
    const fs::path rule = terminal(1) / "experts/files/rules/input/R_A.cpp";
    ASSERT_TRUE(textfile::write(rule, "// the trader's own rule A\n"));
    const fs::path engines = terminal(1) / termsim::kFilesFolder / designer::kEnginesFileName;
    ASSERT_TRUE(textfile::write(engines, "broken\n"));
    options.ports = {6201, 6202, 6203};
    make();
    EXPECT_EQ(textfile::read(rule), "// the trader's own rule A\n");
    EXPECT_EQ(designer::loadEnginesFile(engines.string()).content.engines.size(), demoEngines(0).size());
    EXPECT_TRUE(fs::exists(terminal(3) / "terminal.exe"));
    // The symbols file is rewritten whole with the new ports, not merged with the old ones.
    EXPECT_EQ(textfile::read(options.root / "home/experts/files/MR_Symbols.csv"),
              "T1 EURUSD,6201\nT2 GBPUSD,6202\nT3 USDJPY,6203\n");
}

TEST_F(DemoFolders, RefusesOptionsItCannotUse) {
    std::ostringstream progress;
    // The lists are refused: no ports, port 0, a port above 65535, a repeated port, and eleven
    // ports.
    for (const auto& ports :
         std::vector<std::vector<int>>{{}, {0}, {70000}, {6101, 6101}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}) {
        options.ports = ports;
        EXPECT_NE(checkOptions(options), "");
        // A refused option gives exactly one error, and nothing is created on disk.
        EXPECT_EQ(makeDemoFolders(options, progress).size(), 1u);
    }
    EXPECT_FALSE(fs::exists(options.root));
}

TEST_F(DemoFolders, AMissingLibraryIsReported) {
    options.rulesLibrary = temp.path() / "none.so";
    std::ostringstream progress;
    const auto errors = makeDemoFolders(options, progress);
    // The missing library gives two errors, and the first one names the file.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("none.so"), std::string::npos);
}

TEST(DemoPieces, ToneIsAPlainPcmWav) {
    const std::string wav = toneWav(440.0, 0.1);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // A 44-byte header plus 2 bytes per sample. 0.1 s at 22050 Hz is 2205 samples, so 44 + 4410
    // bytes.
    EXPECT_EQ(wav.size(), 44u + 2u * 2205u);
}

TEST(DemoPieces, TerminalSettingsNameAnIpv6PanelInBrackets) {
    // Terminal index 2 is the third one, USDJPY, priced to 3 digits. An IPv6 host is bracketed so
    // its colons are not read as the port separator.
    const auto ini = termsim::parseIni(terminalIni(2, "::1", 6000));
    EXPECT_EQ(ini.values.at("panel"), "[::1]:6000");
    EXPECT_EQ(ini.values.at("symbol"), "USDJPY");
    EXPECT_EQ(ini.values.at("digits"), "3");
}

}  // namespace
}  // namespace meridan::demo
