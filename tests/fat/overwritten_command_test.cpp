// The command on the overwritten-files images: `recover` without choices writes exactly the
// intact deleted files (those whose data no later file overwrote), each byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "support/fixtures.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

// Our recovered names lose the first letter of a deleted 8.3 name (it is shown as "_").
std::string Tail(const std::string& name) { return name.substr(1); }

class OverwrittenCommand : public ::testing::TestWithParam<std::string> {};

TEST_P(OverwrittenCommand, RecoverWritesTheIntactFilesOnly) {
    const std::string image = fixtures::Path(GetParam() + ".img").string();
    ASSERT_TRUE(fs::exists(image)) << "fixture missing: " << image;
    std::ifstream manifest(fixtures::Path(GetParam() + ".chance"));
    ASSERT_TRUE(manifest) << "manifest missing";
    std::set<std::string> intact;  // "folder/tail of name"
    std::map<std::string, fs::path> originals;
    std::string path;
    int chance;
    while (manifest >> std::ws && std::getline(manifest, path, '\t') && manifest >> chance) {
        size_t slash = path.rfind('/');
        std::string key = path.substr(0, slash) + "/" + path.substr(slash + 2);
        if (chance <= 2) intact.insert(key);
        originals[key] = fixtures::Path(GetParam() + ".files") / path;
    }
    ASSERT_FALSE(intact.empty());

    const fs::path to = fs::path(::testing::TempDir()) / ("overwritten-" + GetParam());
    fs::remove_all(to);
    fs::create_directories(to);
    command::Result run = command::Undelete({"recover", image, "--to", to.string(), "--keep-paths"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::set<std::string> written;
    for (const auto& f : fs::recursive_directory_iterator(to)) {
        if (!f.is_regular_file()) continue;
        std::string folder = f.path().parent_path().filename().string();
        std::string key = folder + "/" + Tail(f.path().filename().string());
        written.insert(key);
        ASSERT_TRUE(originals.count(key)) << "unexpected " << f.path();
        EXPECT_EQ(fixtures::ReadFile(f.path()), fixtures::ReadFile(originals[key])) << key;
    }
    EXPECT_EQ(written, intact);
    fs::remove_all(to);
}

INSTANTIATE_TEST_SUITE_P(Images, OverwrittenCommand, ::testing::Values("overwritten12", "overwritten16"));

}  // namespace
