// The command on a Recycle Bin image: the scan table and JSON lines show recycled files
// under their original places with their deletion times, --recycled adds the live bin, and
// recover --keep-paths --match writes them under the original folders with their bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

std::string Image() { return fixtures::Path("recycle_ntfs.img").string(); }

// Returns the first newline-separated JSON object whose "name" equals name, or a null value if
// none matches. When no newline is left, substr takes the rest of the output and pos moves to the
// end.
nlohmann::json Line(const std::string& out, const std::string& name) {
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        nlohmann::json j = nlohmann::json::parse(out.substr(pos, nl - pos));
        if (j["name"] == name) return j;
        pos = nl == std::string::npos ? out.size() : nl + 1;
    }
    return nullptr;
}

TEST(RecycleCommand, ScanShowsOriginalPlacesAndDeletionTimes) {
    ASSERT_TRUE(fixtures::Require("recycle_ntfs.img"));
    command::Result table = command::Undelete({"scan", Image()});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("  /Users/ann/Documents/report.docx  (recycled)\n"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("/$Recycle.Bin/S-1-5-21-1004336348-1177238915-682003330-1001/$RNO78PQ.bin\n"),
              std::string::npos);
    EXPECT_EQ(table.out.find("todo.txt"), std::string::npos);

    command::Result json = command::Undelete({"scan", Image(), "--json", "--recycled"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    nlohmann::json report = Line(json.out, "report.docx");
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["folder"], "/Users/ann/Documents/");
    EXPECT_EQ(report["deleted"], "2024-05-06T07:08:09Z");
    nlohmann::json todo = Line(json.out, "todo.txt");
    ASSERT_FALSE(todo.is_null());
    EXPECT_EQ(todo["deleted"], "2021-07-08T09:10:11Z");
    // The bin entry has no deletion time. The null check passes whether the key is absent or
    // explicitly null.
    EXPECT_TRUE(Line(json.out, "$RNO78PQ.bin")["deleted"].is_null());
}

TEST(RecycleCommand, RecoverWritesUnderOriginalFolders) {
    ASSERT_TRUE(fixtures::Require("recycle_ntfs.img"));
    fs::path dir = fs::temp_directory_path() / ("undelete-recycle-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    command::Result r =
        command::Undelete({"recover", Image(), "--to", dir.string(), "--keep-paths", "--recycled", "--match",
                           "report.docx", "--match", "/Users/ann/Pictures/Holiday/*", "--match", "plan.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::path files = fixtures::Path("recycle_ntfs.files");
    const std::string ann = "$Recycle.Bin/S-1-5-21-1004336348-1177238915-682003330-1001/";
    // Each pair gives the restored path under the destination and the file in the fixture's files
    // folder whose bytes it must match.
    const std::pair<const char*, std::string> written[] = {
        {"Users/ann/Documents/report.docx", ann + "$RAB12CD.docx"},
        {"Users/ann/Pictures/Holiday/beach.jpg", ann + "$RJK56LM/beach.jpg"},
        {"Users/ann/Pictures/Holiday/Sub/sea.png", ann + "$RJK56LM/Sub/sea.png"},
        {"Work/Old/plan.txt", "$Recycle.Bin/S-1-5-21-1004336348-1177238915-682003330-1002/$RLV22BB/plan.txt"},
    };
    size_t count = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) count += e.is_regular_file();
    // Counting every regular file shows that nothing beyond the four matches was written.
    EXPECT_EQ(count, std::size(written));
    for (const auto& [path, original] : written) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(fs::exists(dir / path));
        EXPECT_EQ(fixtures::Slurp(dir / path), fixtures::Slurp(files / original));
    }
    fs::remove_all(dir);
}

}  // namespace
