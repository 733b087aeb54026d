// undelete volumes [--json]: the machine's fixed and removable volumes, as the engine lists them.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/engine_session.h"
#include "core/size_text.h"
#include "core/volume_list.h"
#include "cli/commands.h"
#include "cli/terminal.h"

namespace cli {
namespace {

// A missing size shows as "-" in the table, and a known one goes through app::SizeText.
std::string SizeCell(const std::optional<uint64_t>& bytes) { return bytes ? app::SizeText(*bytes) : "-"; }

// In JSON a missing size is null rather than left out, so every volume object has the same keys.
nlohmann::json SizeJson(const std::optional<uint64_t>& bytes) {
    return bytes ? nlohmann::json(*bytes) : nlohmann::json(nullptr);
}

void PrintTable(const std::vector<app::ListedVolume>& volumes) {
    struct Row {
        std::string cells[7];
    };
    std::vector<Row> rows;
    // The header row is measured with the data rows, so each column is at least as wide as its
    // heading.
    rows.push_back({{"DEVICE", "MOUNT POINT", "FILE SYSTEM", "LABEL", "TYPE", "SIZE", "FREE"}});
    for (const app::ListedVolume& v : volumes) {
        // Device, mount point and label come from the volumes and pass through Printable. An empty
        // mount point or file system shows as "-", while an empty label stays an empty cell.
        rows.push_back({{Printable(v.device), v.mountPoint.empty() ? "-" : Printable(v.mountPoint),
                         v.fileSystem.empty() ? "-" : v.fileSystem, Printable(v.label),
                         app::DriveTypeWord(v.driveType), SizeCell(v.totalBytes), SizeCell(v.freeBytes)}});
    }
    // Column widths are the byte lengths of the cells, the largest over all rows including the
    // header.
    size_t width[7] = {};
    for (const Row& r : rows)
        for (int c = 0; c < 7; ++c) width[c] = std::max(width[c], r.cells[c].size());
    for (const Row& r : rows) {
        std::string line;
        for (int c = 0; c < 7; ++c) {
            std::string cell = r.cells[c];
            // The first six columns are padded to their width plus two spaces of gap; the last is
            // not padded. For example, if the widest device cell is 9 bytes, every device cell
            // becomes 11. Trailing spaces left by empty last cells are then trimmed.
            if (c < 6) cell.resize(width[c] + 2, ' ');
            line += cell;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int RunVolumes(int argc, char** argv) {
    bool json = false;
    // Each entry of argv is treated as an option here. Anything other than --json or a help flag
    // is a usage error with exit code kExitUsage.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") {
            json = true;
        } else if (a == "-h" || a == "--help") {
            std::puts(
                "usage: undelete volumes [--json]\n"
                "Lists the fixed and removable volumes: device, mount point, file system, label,\n"
                "type and sizes. File systems and labels of devices the process may not read\n"
                "are left empty; run as root to see them.");
            return kExitOk;
        } else {
            std::fputs("usage: undelete volumes [--json]\n", stderr);
            return kExitUsage;
        }
    }
    std::vector<app::ListedVolume> volumes;
    std::string error;
    // If the engine cannot list the volumes, its error text is printed and the command exits with
    // kExitVolume.
    if (!app::ListVolumes(app::Engine(), volumes, error)) {
        std::fprintf(stderr, "undelete: cannot list the volumes: %s\n", error.c_str());
        return kExitVolume;
    }
    if (json) {
        nlohmann::json out = nlohmann::json::array();
        for (const app::ListedVolume& v : volumes) {
            // mount_point is null when empty, while file_system and label stay strings even when
            // empty. type holds the word for the drive type and drive_type its raw value.
            out.push_back({{"device", v.device},
                           {"mount_point",
                            v.mountPoint.empty() ? nlohmann::json(nullptr) : nlohmann::json(v.mountPoint)},
                           {"file_system", v.fileSystem},
                           {"label", v.label},
                           {"type", app::DriveTypeWord(v.driveType)},
                           {"drive_type", v.driveType},
                           {"total_bytes", SizeJson(v.totalBytes)},
                           {"free_bytes", SizeJson(v.freeBytes)}});
        }
        // The output is indented by two spaces. The replace error handler substitutes invalid
        // UTF-8 instead of throwing, so a damaged label cannot abort the output.
        std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        PrintTable(volumes);
    }
    return kExitOk;
}

}  // namespace cli
