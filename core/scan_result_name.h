// Names of scan result files and of the drive page's "Previous Scan" rows. A file is named
// after the drive key of the scanned volume and the local time of the export, as in
// "sdb12015-03-03-14-05-09.sif", and lives in the folder "scan result" under the current
// directory.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kScanResultFolder[] = "scan result";
inline constexpr char kScanResultExtension[] = ".sif";

// The drive key of a volume path: the drive letter where the path starts with one ("C:"),
// else the last component of the path (a mount path's trailing "/" ignored) with every
// character outside A-Z, a-z, 0-9, '.', '_' and '-' replaced by '_'; "_" for the root.
std::string DriveKey(std::string_view volumePath);

// "KEY" + "%04d-%02d-%02d-%02d-%02d-%02d.sif" of the local time `when`.
std::string ScanResultFileName(std::string_view key, const std::tm& when);

struct ScanResultName {
    std::string key;       // the drive key
    std::string timeText;  // "2015-03-03-14-05-09"
};

// Splits a file name made by ScanResultFileName; nothing for any other name.
std::optional<ScanResultName> ParseScanResultFileName(std::string_view fileName);

// The first column of a "Previous Scan" row: "Previous Scan(KEY:)".
std::string PreviousScanRowTitle(std::string_view key);
// The file name a "Previous Scan" row stands for, from its first and third column texts;
// nothing when the title is not a row title.
std::optional<std::string> PreviousScanFileName(std::string_view title, std::string_view timeText);

}  // namespace app
