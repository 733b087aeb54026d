// The engine's question on the command line: --yes answers yes, --no answers no, and
// without a terminal the answer is no with a note that says how to answer yes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

// ntfs.img with its master file table split in two runs, the second one far beyond the
// end of the volume: the first 40 records read, then the table cannot be read any
// further and the engine asks whether to go on with the part already read.
fs::path HalfReadableTable(const fs::path& dir) {
    std::vector<unsigned char> bytes = fixtures::ReadFile(fixtures::Path("ntfs.img"));
    // Record 0 at byte 16384; its $DATA attribute's run list at offset 320 of the record
    // is one run of 0x17 clusters at cluster 4.
    constexpr size_t kRunList = 16384 + 320;
    const unsigned char whole[] = {0x11, 0x17, 0x04, 0x00};
    EXPECT_GE(bytes.size(), kRunList + 8);
    if (bytes.size() < kRunList + 8 || !std::equal(whole, whole + 4, bytes.begin() + kRunList)) {
        ADD_FAILURE() << "ntfs.img no longer has the expected run list of its master file table";
        return {};
    }
    // 10 clusters at 4, then 13 clusters at 4 + 0x7FFF.
    const unsigned char split[] = {0x11, 0x0A, 0x04, 0x21, 0x0D, 0xFF, 0x7F, 0x00};
    std::copy(split, split + 8, bytes.begin() + kRunList);
    fs::path image = dir / "half_table.img";
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return image;
}

TEST(EngineQuestion, AnsweredByYesNoOrNoTerminal) {
    fs::path dir = clitest::TempDir("question");
    fs::path image = HalfReadableTable(dir);
    ASSERT_FALSE(image.empty());
    const std::string question = "Go on with the part already read?";
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        bool goesOn;
        bool noteAboutTerminal;
    };
    const Case cases[] = {
        {"--yes", {"--yes"}, true, false},
        {"-y", {"-y"}, true, false},
        {"--no", {"--no"}, false, false},
        {"no terminal", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"scan", image.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        command::Result r = command::Undelete(args);
        if (c.goesOn) {
            // Going on lists what was read (the scan may report itself incomplete, exit 4).
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 4) << r.exitCode << " " << r.err;
            EXPECT_NE(r.out.find("files found on"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("cannot scan"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exitCode, 3) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("cannot scan"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("the master file table cannot be read"), std::string::npos) << r.err;
        }
        // The question is printed only when it is answered for lack of a terminal.
        EXPECT_EQ(r.err.find(question) != std::string::npos, c.noteAboutTerminal) << r.err;
        if (c.noteAboutTerminal) {
            EXPECT_NE(r.err.find("answered no (no terminal; --yes answers yes)"), std::string::npos);
        }
    }
    EXPECT_EQ(command::Undelete({"scan", image.string(), "--yes", "--no"}).exitCode, 2);
    fs::remove_all(dir);
}

}  // namespace
