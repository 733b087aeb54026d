// undelete info: kind and geometry of real images; a clear failure for a missing path.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/fixtures.h"
#include "support/run_command.h"

// Reads each image's .info manifest as key=value lines and skips lines without "=". The command's
// "file system" and "bytes per cluster" lines must then show those values.
TEST(InfoCommand, PrintsKindAndClusterSizeOfEachSampleImage) {
    for (const std::string name : {"fat12", "fat16", "fat32", "ntfs"}) {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> info;
        for (const std::string& line : fixtures::Manifest(name + ".info"))
            if (auto eq = line.find('='); eq != std::string::npos)
                info[line.substr(0, eq)] = line.substr(eq + 1);
        auto r = command::Undelete({"info", fixtures::Path(name + ".img").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The trailing newline makes the match exact, so a printed value that only begins with the
        // expected one fails.
        EXPECT_NE(r.out.find("file system:       " + info["kind"] + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("bytes per cluster: " + info["bytes_per_cluster"] + "\n"), std::string::npos)
            << r.out;
    }
}

TEST(InfoCommand, MissingPathGivesOneClearLineAndExitCode3) {
    auto r = command::Undelete({"info", "/no/such/volume.img"});
    EXPECT_EQ(r.exitCode, 3);
    // The whole error output is compared: exactly one line holding the prefix and the system's
    // error text.
    EXPECT_EQ(r.err, "undelete: cannot open /no/such/volume.img: No such file or directory\n");
}

// A volume inside a whole-disk image, chosen by partition number or by offset, is
// described like a volume image of its own.
TEST(InfoCommand, TakesPartitionAndOffset) {
    std::string gpt = fixtures::Path("cli_gpt_disk.img").string();
    auto byNumber = command::Undelete({"info", gpt, "--partition", "2"});
    // Both runs must print the same text, so the byte offset 2097152 (2 MiB) must be where
    // partition 2 of the GPT image starts.
    auto byOffset = command::Undelete({"info", gpt, "--offset", "2097152"});
    EXPECT_EQ(byNumber.exitCode, 0) << byNumber.err;
    EXPECT_EQ(byOffset.exitCode, 0) << byOffset.err;
    EXPECT_NE(byNumber.out.find("file system:"), std::string::npos) << byNumber.out;
    EXPECT_EQ(byNumber.out, byOffset.out);
}

// Help goes to standard output with exit 0 and must name the command, both options and the VOLUME
// argument.
TEST(InfoCommand, HelpNamesItsOptions) {
    auto r = command::Undelete({"info", "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* piece : {"undelete info", "--partition", "--offset", "VOLUME"})
        EXPECT_NE(r.out.find(piece), std::string::npos) << piece << " in " << r.out;
}
