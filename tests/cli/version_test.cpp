// undelete --version prints the version that project(VERSION) in the root CMakeLists.txt sets.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/run_command.h"

namespace {

TEST(VersionOption, PrintsTheProjectVersion) {
    std::ifstream in(std::string(UNDELETE_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string cmake = text.str();
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(undelete VERSION ([0-9.]+))")));
    command::Result r = command::Undelete({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "undelete " + m[1].str() + "\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
