// undelete scan end to end on the fixture images of both file systems.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli_helpers.h"

namespace {

using clitest::PathOf;

class ScanOnImage : public ::testing::TestWithParam<std::string> {};

// Runs once for each fixture image named by INSTANTIATE_TEST_SUITE_P below, which lists four.
TEST_P(ScanOnImage, ListsEveryDeletedFileOnceAsJson) {
    const std::string image = GetParam();
    auto rows = clitest::ScanJson(image);
    std::set<std::string> listed;
    int number = 0;
    for (const auto& j : rows) {
        // Rows must be numbered from 1 with no gap or repeat, in listing order: the first row must
        // say 1, because ++number is taken before the compare.
        EXPECT_EQ(j["number"].get<int>(), ++number);
        for (const char* field :
             {"name", "folder", "size", "chance", "created", "modified", "encrypted", "streams"})
            EXPECT_TRUE(j.contains(field)) << field << " in " << j.dump();
        // Every listed file must have the chance Excellent or Good. A row with any other chance
        // fails here.
        EXPECT_TRUE(j["chance"] == "Excellent" || j["chance"] == "Good") << j.dump();
        // OriginalOf maps a listed path back to the file's original path. insert().second is false
        // when that path is already in the set, so a file listed twice fails here.
        EXPECT_TRUE(listed.insert(clitest::OriginalOf(image, PathOf(j))).second)
            << "listed twice: " << PathOf(j);
        // The modified time may be null. When it is present, only its last character is checked,
        // and it must be 'Z'.
        if (!j["modified"].is_null()) {
            EXPECT_EQ(j["modified"].get<std::string>().back(), 'Z');
        }
    }
    // Set equality fails both on an extra file and on a missing deleted file.
    EXPECT_EQ(listed, clitest::DeletedFiles(image));
}

TEST_P(ScanOnImage, TypesKeepOnlyTheChosenCategories) {
    const std::string image = GetParam();
    std::set<std::string> images, documents;
    for (const auto& j : clitest::ScanJson(image, {"--types", "images"}))
        images.insert(clitest::OriginalOf(image, PathOf(j)));
    // Of the deleted files, only /Photos/thumb.bmp falls in the images category.
    EXPECT_EQ(images, std::set<std::string>{"/Photos/thumb.bmp"});
    for (const auto& j : clitest::ScanJson(image, {"--types", "documents,video"}))
        documents.insert(clitest::OriginalOf(image, PathOf(j)));
    // --types takes a comma-separated list. Asking for documents and video must give every deleted
    // file except the one image.
    std::set<std::string> want = clitest::DeletedFiles(image);
    want.erase("/Photos/thumb.bmp");
    EXPECT_EQ(documents, want);
}

INSTANTIATE_TEST_SUITE_P(Images, ScanOnImage, ::testing::Values("fat12", "fat16", "fat32", "ntfs"));

TEST(ScanCommand, TextListingHasOneRowPerFileAndASummary) {
    auto r = command::Undelete({"scan", fixtures::Path("ntfs.img").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 tests whether the output starts with this text, so the header must be
    // the very first line.
    EXPECT_EQ(r.out.rfind("    No  Chance", 0), 0u) << r.out;
    // A row with chance Excellent and size 20497, checked in its padded column layout.
    EXPECT_NE(r.out.find("  Excellent         20497  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/Docs/report.doc\n"), std::string::npos);
    // 1 header line, 7 rows and 1 summary line.
    EXPECT_EQ(clitest::LineCount(r.out), 1 + 7 + 1);
    EXPECT_NE(r.out.find("\n7 files found on "), std::string::npos);
    EXPECT_EQ(r.err, "");  // no progress without a terminal
}

TEST(ScanCommand, NamedStreamsAreListedWithTheirSizes) {
    // Returns as soon as /streams.bin has been checked. Reaching ADD_FAILURE below means the scan
    // never listed that file.
    for (const auto& j : clitest::ScanJson("ntfs_kinds")) {
        if (PathOf(j) != "/streams.bin") continue;
        std::set<std::pair<std::string, int64_t>> streams;
        for (const auto& s : j["streams"])
            streams.insert(
                {s["name"].is_null() ? "" : s["name"].get<std::string>(), s["size"].get<int64_t>()});
        auto size = [](const std::string& p) {
            // The fixture folder holds one file per stream, with "streams.bin:alt" giving the size
            // of the stream named alt.
            return int64_t(std::filesystem::file_size(fixtures::Path("ntfs_kinds.files") / p));
        };
        EXPECT_EQ(streams, (std::set<std::pair<std::string, int64_t>>{{"", size("streams.bin")},
                                                                      {"alt", size("streams.bin:alt")},
                                                                      {"note", size("streams.bin:note")}}));
        return;
    }
    ADD_FAILURE() << "streams.bin not listed";
}

TEST(ScanCommand, ProgressOnRequestWithoutATerminal) {
    auto r = command::Undelete({"scan", fixtures::Path("ntfs.img").string(), "--progress"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --progress, progress goes to stderr even without a terminal, and stderr must start with
    // it.
    EXPECT_EQ(r.err.rfind("progress: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Reading the master file table"), std::string::npos) << r.err;
}

}  // namespace
