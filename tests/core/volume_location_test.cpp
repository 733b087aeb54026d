// The volume location rules: which engine path a choice of path, partition or offset
// gives, and which choices are refused.
#include <gtest/gtest.h>

#include "core/size_text.h"
#include "core/volume_location.h"
#include "support/fixtures.h"

namespace {

// On failure, shown is not a full expected text but a substring that the message must contain.
struct LocateCase {
    const char* what;
    app::VolumeChoice choice;
    app::LocateError error;
    std::string enginePath;  // on success
    std::string shown;       // on success; on failure a piece of the message
};

TEST(VolumeLocation, ChoicesGiveTheEnginePathOrTheirError) {
    std::string mbr = fixtures::Path("cli_mbr_disk.img").string();
    std::string gpt = fixtures::Path("cli_gpt_disk.img").string();
    std::string plain = fixtures::Path("fat12.img").string();
    // An @ in a plain path always gets "@0" appended, even with offset 0, so the engine never
    // reads it as a window; partition 2 of both fixture disks starts at 2097152 bytes and is
    // 2097152 bytes long, giving "@start+length"; a missing file is reported as NoPartitionTable
    // with the system's reason in the message.
    const LocateCase cases[] = {
        {"plain image", {plain}, app::LocateError::None, plain, plain},
        {"mount point", {"/media/usb/"}, app::LocateError::None, "/media/usb/", "/media/usb/"},
        {"an @ in the name is never a window",
         {"/img/a@1+2"},
         app::LocateError::None,
         "/img/a@1+2@0",
         "/img/a@1+2"},
        {"offset",
         {"/img/disk.img", 0, true, 1048576},
         app::LocateError::None,
         "/img/disk.img@1048576",
         "/img/disk.img at offset 1048576"},
        {"offset 0 keeps its @",
         {"/img/a@5", 0, true, 0},
         app::LocateError::None,
         "/img/a@5@0",
         "/img/a@5 at offset 0"},
        {"MBR partition 2", {mbr, 2}, app::LocateError::None, mbr + "@2097152+2097152", mbr + " partition 2"},
        {"GPT partition 2", {gpt, 2}, app::LocateError::None, gpt + "@2097152+2097152", gpt + " partition 2"},
        {"empty path", {""}, app::LocateError::EmptyPath, "", "empty"},
        {"partition of a mount point",
         {"/media/usb/", 1},
         app::LocateError::WindowOnMountPoint,
         "",
         "mount point"},
        {"both", {mbr, 1, true, 0}, app::LocateError::PartitionAndOffset, "", "not both"},
        {"no table", {plain, 1}, app::LocateError::NoPartitionTable, "", "no MBR or GPT"},
        {"missing file", {"/no/such.img", 1}, app::LocateError::NoPartitionTable, "", "No such file"},
        {"no such partition",
         {mbr, 3},
         app::LocateError::NoSuchPartition,
         "",
         "MBR table has no partition 3"},
    };
    // SCOPED_TRACE tags every failure with the case's description, so the loop stays readable when
    // one row breaks.
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.what);
        app::LocatedVolume out;
        std::string message;
        app::LocateError error = app::LocateVolume(c.choice, out, message);
        // The errors are compared as int so that a mismatch prints numbers.
        EXPECT_EQ(int(error), int(c.error)) << message;
        if (error == app::LocateError::None) {
            EXPECT_EQ(out.enginePath, c.enginePath);
            EXPECT_EQ(out.shown, c.shown);
        } else {
            EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        }
    }
    // Asking for both a partition and an offset counts as a usage error; a partition number absent
    // from the table does not.
    EXPECT_TRUE(app::IsUsageError(app::LocateError::PartitionAndOffset));
    EXPECT_FALSE(app::IsUsageError(app::LocateError::NoSuchPartition));
}

// Sizes under 1024 stay whole bytes with no decimal; from there on they take the largest binary
// unit and one decimal, e.g. 1536 / 1024 = 1.5 KiB.
TEST(SizeText, BinaryUnitsWithOneDecimal) {
    EXPECT_EQ(app::SizeText(0), "0 B");
    EXPECT_EQ(app::SizeText(1023), "1023 B");
    EXPECT_EQ(app::SizeText(1536), "1.5 KiB");
    EXPECT_EQ(app::SizeText(uint64_t(1) << 40), "1.0 TiB");
    // The largest value, 2^64 - 1, rounds up to 16.0 EiB.
    EXPECT_EQ(app::SizeText(~uint64_t(0)), "16.0 EiB");
}

}  // namespace
