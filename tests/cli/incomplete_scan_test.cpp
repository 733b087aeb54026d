// A scan that could not see everything is never reported as a plain success: files left
// unrated (a damaged cluster bitmap) are listed with --all-chances as "Unknown" with the
// reason on standard error, a cut-short image says how many bytes are missing, and both
// exit with 4 (scan incomplete).
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

std::string Image(const std::string& name) { return fixtures::Path(name + ".img").string(); }

int CountLines(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(IncompleteScan, UnratedFilesAreShownAsUnknownAndTheExitCodeSaysSo) {
    ASSERT_TRUE(fixtures::Require("ntfs_bitmap_damaged.img"));
    command::Result plain = command::Undelete({"scan", Image("ntfs_bitmap_damaged")});
    EXPECT_EQ(plain.exitCode, 4);
    EXPECT_NE(plain.err.find("4 deleted files were not rated: the cluster bitmap cannot be read"),
              std::string::npos)
        << plain.err;
    command::Result all = command::Undelete({"scan", Image("ntfs_bitmap_damaged"), "--all-chances"});
    EXPECT_EQ(all.exitCode, 4);
    EXPECT_EQ(CountLines(all.out, "  Unknown  "), 4) << all.out;
    EXPECT_NE(all.out.find("4 files found"), std::string::npos);
}

TEST(IncompleteScan, CutShortImageSaysOnceHowManyBytesAreMissing) {
    const std::string missing = fixtures::Manifest("ntfs_cut.missing").at(0);
    command::Result r = command::Undelete({"scan", Image("ntfs_cut"), "--all-chances"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(CountLines(r.err, "bytes are missing"), 1) << r.err;
    EXPECT_NE(r.err.find("its last " + missing + " bytes are missing"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("None"), std::string::npos);
}

TEST(IncompleteScan, WholeImagesExitWithSuccess) {
    command::Result r = command::Undelete({"scan", Image("ntfs_hostile")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

}  // namespace
