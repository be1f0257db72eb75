/*
 * Exercises the file helpers on real files inside a temporary directory. It covers copyFile's
 * piecewise copy and its failure statuses, and rename, make and remove with errno-style statuses.
 * It also covers joining and splitting paths with three separator kinds plus a remote name form,
 * and whole-name wildcard matching. The helpers return a code, -1 on failure, and report the
 * reason through the status out-parameter; the tests check both the returned code and the files
 * left behind.
 */
#include "messaging/file_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::messaging;
namespace fs = std::filesystem;
using meridan::testsupport::readFile;
using meridan::testsupport::TempDir;
using meridan::testsupport::writeFile;

namespace {

// Counts the entries in a folder, so a test can see that no temporary file was left beside the
// destination.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(CopyFile, CopiesInPiecesAndReplacesTheDestination) {
    TempDir dir;
    // One and a half pieces, so the copy needs one full piece and a partial last one.
    std::string content(kCopyPiece + kCopyPiece / 2, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 4099);
    ASSERT_TRUE(writeFile(dir / "source", content));
    ASSERT_TRUE(writeFile(dir / "copy", "old"));
    // Starting from -1 shows that a successful copy writes 0 into status.
    int status = -1;
    EXPECT_EQ(copyFile((dir / "source").string(), (dir / "copy").string(), status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir / "copy"), content);
    EXPECT_EQ(entries(dir.path()), 2u) << "nothing is left beside the copy";
}

// Each failure leaves the destination as it was and nothing beside it.
TEST(CopyFile, AFailureLeavesTheDestinationAsItWas) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "source", std::string(1000, 's')));
    ASSERT_TRUE(writeFile(dir / "copy", "old"));
    const std::string source = (dir / "source").string();
    const std::string copy = (dir / "copy").string();
    int status = 0;

    // A copy onto itself is refused with EINVAL, and the source keeps its content.
    EXPECT_EQ(copyFile(source, source, status), -1);
    EXPECT_EQ(status, EINVAL) << "a file copied onto itself";
    EXPECT_EQ(readFile(dir / "source"), std::string(1000, 's'));

    // A missing source and a missing destination folder both report kCannotOpenStatus rather than
    // an errno value.
    EXPECT_EQ(copyFile((dir / "absent").string(), copy, status), -1);
    EXPECT_EQ(status, kCannotOpenStatus);

    EXPECT_EQ(copyFile(source, (dir / "no" / "such" / "copy").string(), status), -1);
    EXPECT_EQ(status, kCannotOpenStatus);

    {
        const meridan::testsupport::FileSizeLimit limit;
        // status is read after the scope ends and still holds EFBIG; the destination keeps "old",
        // and the entry count shows no partial file remains.
        EXPECT_EQ(copyFile(source, copy, status), -1);
    }
    EXPECT_EQ(status, EFBIG);
    EXPECT_EQ(readFile(dir / "copy"), "old");
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(FileOperations, RenameNeverReplacesAndRemovalsKeepToTheirKind) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "a", "A"));
    ASSERT_TRUE(writeFile(dir / "b", "B"));
    int status = 0;
    // Renaming onto an existing name fails with EEXIST, and both files keep their content.
    EXPECT_EQ(renameFile((dir / "a").string(), (dir / "b").string(), status), -1);
    EXPECT_EQ(status, EEXIST);
    EXPECT_EQ(readFile(dir / "a"), "A");
    EXPECT_EQ(readFile(dir / "b"), "B");
    EXPECT_EQ(renameFile((dir / "a").string(), (dir / "c").string(), status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir / "c"), "A");

    // makeDirectory returns 1 on success; a second call on the same path fails with EEXIST.
    EXPECT_EQ(makeDirectory((dir / "sub").string(), status), 1);
    EXPECT_EQ(makeDirectory((dir / "sub").string(), status), -1);
    EXPECT_EQ(status, EEXIST);
    // Each removal only handles its own kind: removeFile on a folder gives EISDIR, removeDirectory
    // on a file gives ENOTDIR, and on a non-empty folder ENOTEMPTY.
    EXPECT_EQ(removeFile((dir / "sub").string(), status), -1);
    EXPECT_EQ(status, EISDIR);
    ASSERT_TRUE(writeFile(dir / "sub" / "inner", "x"));
    EXPECT_EQ(removeDirectory((dir / "sub").string(), status), -1);
    EXPECT_EQ(status, ENOTEMPTY);
    EXPECT_EQ(removeDirectory((dir / "b").string(), status), -1);
    EXPECT_EQ(status, ENOTDIR);
    EXPECT_EQ(removeFile((dir / "sub" / "inner").string(), status), 1);
    EXPECT_EQ(removeDirectory((dir / "sub").string(), status), 1);
    // Once the folder is gone, the failure is ENOENT.
    EXPECT_EQ(removeFile((dir / "sub").string(), status), -1);
    EXPECT_EQ(status, ENOENT);
}

struct PathCase {
    const char* label;
    std::string directory;
    std::string file;
    std::string joined;
    std::string remote;
};

class PathRules : public testing::TestWithParam<PathCase> {};

TEST_P(PathRules, JoinSplitAndTheRemoteForm) {
    const PathCase& c = GetParam();
    EXPECT_EQ(joinPath(c.directory, c.file), c.joined);
    EXPECT_EQ(remoteName(c.directory, c.file), c.remote);
    // The split round trip is only checked when there is a directory and the file name holds no
    // separator, since splitPath cuts at the last separator of any kind.
    if (!c.directory.empty() && c.file.find_first_of("/\\>") == std::string::npos) {
        const auto [directory, file] = splitPath(c.joined);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(joinPath(directory, file), c.joined);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathRules,
    testing::Values(
        PathCase{"plain", "dir", "a.txt", "dir/a.txt", "a txt dir:."},
        PathCase{"ends_with_slash", "dir/", "a.txt", "dir/a.txt", "a txt dir:."},
        PathCase{"ends_with_backslash", "C:\\data\\", "a.txt", "C:\\data\\a.txt", "a txt C:\\data\\:."},
        PathCase{"ends_with_angle", "disk>", "a.txt", "disk>a.txt", "a txt disk>:."},
        PathCase{"no_directory", "", "PAY.DATA", "PAY.DATA", "PAY DATA"},
        PathCase{"library_and_file", "/LIB/SUB", "PAY.DATA", "/LIB/SUB/PAY.DATA", "PAY DATA LIB:SUB."},
        PathCase{"deeper_folders_as_dots", "/LIB/A/B/", "X.Y", "/LIB/A/B/X.Y", "X Y LIB:A.B."},
        PathCase{"name_without_type", "/LIB/SUB", "README", "/LIB/SUB/README", "README  LIB:SUB."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SplitPath, CutsAtTheLastSeparatorOfAnyKind) {
    // The separator stays with the directory part, and a path ending in a separator gives an empty
    // file name.
    EXPECT_EQ(splitPath("a/b\\c>d.txt"), (std::pair<std::string, std::string>{"a/b\\c>", "d.txt"}));
    EXPECT_EQ(splitPath("name"), (std::pair<std::string, std::string>{"", "name"}));
    EXPECT_EQ(splitPath("dir/"), (std::pair<std::string, std::string>{"dir/", ""}));
}

struct WildcardCase {
    const char* label;
    std::string pattern;
    std::string name;
    bool matches;
};

class Wildcards : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcards, MatchWholeNames) {
    EXPECT_EQ(wildcardMatch(GetParam().pattern, GetParam().name), GetParam().matches);
}

// Matching is case-sensitive and covers the whole name. A star in the name is an ordinary
// character for the pattern. The last case needs false for 200 stars followed by a z that the name
// never contains.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Wildcards,
    testing::Values(WildcardCase{"star_matches_all", "*", "report.txt", true},
                    WildcardCase{"star_matches_empty", "*", "", true},
                    WildcardCase{"extension", "*.txt", "report.txt", true},
                    WildcardCase{"other_extension", "*.txt", "report.txt.bak", false},
                    WildcardCase{"question_one_character", "r?port.txt", "report.txt", true},
                    WildcardCase{"question_not_none", "report?.txt", "report.txt", false},
                    WildcardCase{"two_stars_backtrack", "*a*b", "xaxxab", true},
                    WildcardCase{"star_before_literal_star", "*a", "*ba", true},
                    WildcardCase{"case_counts", "*.TXT", "report.txt", false},
                    WildcardCase{"exact", "R_A.cpp", "R_A.cpp", true},
                    WildcardCase{"long_pattern_of_stars", std::string(200, '*') + "z", std::string(500, 'a'),
                                 false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
