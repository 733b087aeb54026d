// The options scan and recover share: the VOLUME argument with --partition / --offset,
// --types, --all-chances, --recycled, --yes / --no, --progress, --bad-map, --codepage, and the
// volume's failure lines; the scan they start is cli/scan_preamble.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/results_walk.h"
#include "core/scan_driver.h"
#include "cli/terminal.h"
#include "cli/volume_argument.h"

namespace CLI {
class App;
}

namespace cli {

struct ScanArgs {
    VolumeArgument volume;
    std::string types;  // comma list; empty: every file
    bool allChances = false;
    bool recycled = false;  // also the files still in a Recycle Bin that was not emptied
    bool yes = false;
    bool no = false;
    bool progress = false;
};

void AddScanOptions(CLI::App& app, ScanArgs& args);

// --codepage N: the OEM code page FAT short names are decoded in, set for the process
// (checked at once: a code page the system cannot decode is a usage error).
void AddCodePageOption(CLI::App& app);

// "images,video" -> typeSelection digits; false (with `error`) for an unknown word.
bool ParseTypeList(const std::string& list, int32_t& typeSelection, std::string& error);

// The help text on VOLUME shared by the commands.
extern const char* const kVolumeHelp;

// VOLUME with --partition and --offset, as info, scan and recover take them. The values
// are checked strictly: a partition number from 1 up, an offset of 0 or more bytes.
void AddVolumeOptions(CLI::App& app, VolumeArgument& volume);

// Prints "undelete: cannot VERB SHOWN: REASON" for the engine's last status, and a hint
// line where one helps (a whole disk given without --partition, a folder that is no
// mount point, a device the user may not read, ...).
void PrintVolumeFailure(const UndeleteApi* api, const char* verb, const VolumeArgument& volume,
                        const ResolvedVolume& resolved);

// Parses a command's arguments with CLI11; returns -1 to go on, or the exit code
// (0 after --help, 2 after one line naming the usage error).
int ParseCommandLine(CLI::App& app, const char* command, int argc, char** argv);

}  // namespace cli
