// undelete partitions IMAGE: the MBR or GPT partitions of a whole-disk image or device,
// with the file system the engine finds in each.
#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cstdio>

#include "core/engine_session.h"
#include "core/partition_table.h"
#include "core/volume_description.h"
#include "core/volume_location.h"
#include "cli/commands.h"
#include "cli/scan_options.h"
#include "cli/terminal.h"

namespace cli {
namespace {

// The file system the engine recognises at `enginePath`, or "-".
std::string FileSystemShown(const std::string& enginePath) {
    // An empty result, meaning the engine found no file system there, is shown as "-" so that the
    // table column is never blank.
    std::string fs = app::FileSystemAt(app::Engine(), enginePath);
    return fs.empty() ? "-" : fs;
}

}  // namespace

// Reads the partition table of IMAGE and prints one row per partition, asking the engine which
// file system each one holds. It then prints a warning for each partition that is cut short. An
// unreadable image, or one with no table, is a volume error.
int RunPartitions(int argc, char** argv) {
    CLI::App app(
        "Lists the partitions of a whole-disk image or device (MBR with logical partitions, or GPT)\n"
        "and the file system found in each. Scan one with 'undelete scan IMAGE --partition N'.",
        "undelete partitions");
    std::string path;
    app.add_option("IMAGE", path, "whole-disk image file or block device")->required();
    if (int rc = ParseCommandLine(app, "partitions", argc, argv); rc >= 0) return rc;

    std::string error;
    app::PartitionTable table = app::ReadPartitionTable(path, &error);
    // A nonempty error means the image could not be read. The kind of table is checked only after
    // that.
    if (!error.empty()) {
        std::fprintf(stderr, "undelete: cannot read %s: %s\n", Printable(path).c_str(), error.c_str());
        return kExitVolume;
    }
    // With no table, the whole image is probed. When it holds a file system itself, the message
    // says so and names it, so that the user scans it directly rather than by partition.
    if (table.kind == app::PartitionTable::Kind::None) {
        std::string fs = FileSystemShown(app::WholeVolumePath(path));
        if (fs != "-")
            std::fprintf(stderr, "undelete: %s holds no partition table: it is a %s volume itself\n",
                         Printable(path).c_str(), fs.c_str());
        else
            std::fprintf(stderr, "undelete: %s holds no MBR or GPT partition table\n",
                         Printable(path).c_str());
        return kExitVolume;
    }
    std::printf("partition table: %s, %u-byte sectors\n", app::PartitionKindName(table.kind),
                unsigned(table.sectorSize));
    // The header widths match the row format below, so the columns line up.
    std::printf("%3s  %14s  %14s  %-11s  %-36s  %s\n", "No", "Offset", "Bytes", "File system", "Type",
                "Name");
    for (const app::PartitionInfo& p : table.partitions) {
        // MBR types are short codes shown with their meaning; GPT types are shown by name
        // when known, else as the type GUID.
        std::string type = table.kind == app::PartitionTable::Kind::Mbr
                               ? p.type + (p.typeName.empty() ? "" : " " + p.typeName)
                               : (p.typeName.empty() ? p.type : p.typeName);
        // Each row opens its partition through the engine to find the file system, so the listing
        // reads from every partition in turn.
        std::printf("%3d  %14" PRIu64 "  %14" PRIu64 "  %-11s  %-36s  %s\n", p.number, p.offset, p.length,
                    FileSystemShown(app::PartitionVolumePath(path, p)).c_str(), type.c_str(),
                    Printable(p.name).c_str());
    }
    // These warnings come after the whole table, on stderr, so the rows on stdout stay together. A
    // partition with missing bytes still counts as success.
    for (const app::PartitionInfo& p : table.partitions)
        if (p.missingBytes)
            std::fprintf(stderr,
                         "undelete: warning: partition %d runs past the end of %s: its last %" PRIu64
                         " bytes are missing\n",
                         p.number, Printable(path).c_str(), p.missingBytes);
    return kExitOk;
}

}  // namespace cli
