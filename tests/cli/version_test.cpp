// undelete --version prints the version that project(VERSION) in the root CMakeLists.txt sets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_command.h"

namespace {

TEST(VersionOption, PrintsTheProjectVersion) {
    std::ifstream in(std::string(UNDELETE_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    // Found by hand: std::regex draws a false uninitialised-use warning from GCC 12.
    const std::string cmake = text.str();
    const std::string key = "project(undelete VERSION ";
    const size_t at = cmake.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + key.size();
    const size_t to = cmake.find_first_not_of("0123456789.", from);
    const std::string version = cmake.substr(from, to - from);
    ASSERT_FALSE(version.empty());
    command::Result r = command::Undelete({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "undelete " + version + "\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
