#include "demo/demo_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/textfile.h"
#include "termsim/rules_host.h"
#include "termsim/terminal_folder.h"
#include "testsupport/tempdir.h"

namespace meridan::demo {
namespace {

namespace fs = std::filesystem;

// The trader's way: the library of a terminal is built by make from its own rule folder.
TEST(DemoFoldersBuild, BuildsTheRulesInTheTerminalsRuleFolder) {
    const testsupport::TempDir temp("demo-build");
    const fs::path& root = temp.path();
    DemoOptions options;
    options.root = root / "demo";
    options.ports = {6301};
    options.simulator = TERMSIM_PROGRAM;
    options.installKit = MERIDAN_INSTALL_KIT;
    options.buildRules = true;
    std::ostringstream progress;
    const auto errors = makeDemoFolders(options, progress);
    EXPECT_TRUE(errors.empty()) << errors.front();

    const fs::path folder = options.root / "T1";
    const auto built =
        textfile::readBytes(folder / "experts/files/rules/Output" / termsim::kRulesLibraryName);
    ASSERT_TRUE(built);
    EXPECT_EQ(textfile::readBytes(folder / termsim::kRulesLibraryName), built);
    termsim::RulesHost rules = termsim::RulesHost::load(folder / termsim::kRulesLibraryName);
    ASSERT_TRUE(rules.loaded()) << rules.error();
    // With every signal off rule B fires its exits: the built rules are the real ones.
    const auto flags = rules.evaluate(1.1, 1.1, 1700000000, {}, {});
    EXPECT_NE(flags.state[termsim::op::kExitBuy] & 2u, 0u);

    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace meridan::demo
