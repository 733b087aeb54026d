// How the command prints an offered file: the text row of scan, its JSON line, and the
// times both use.
#pragma once
#include <cstdint>
#include <string>
#include "core/results_walk.h"
#include "core/scan_completeness.h"
#include "cli/json_line_writer.h"

namespace cli {

// "2021-03-04 05:06" in local time; "-" for a zero time.
std::string LocalTimeText(const FILETIME& ft);
// "2021-03-04T05:06:07Z"; empty for a zero time.
std::string IsoUtcText(const FILETIME& ft);

std::string ScanHeader();
std::string ScanRow(const app::FileNodeInfo& node);
// One JSON line: chance, created, deleted (when a recycled file went to the bin, else
// null), encrypted, folder, modified, name, number, size, streams.
void WriteScanJson(JsonLineWriter& out, const app::FileNodeInfo& node);

// The standard-error lines that say what a scan could not see (none when it is complete).
std::string IncompleteScanLines(const app::ScanCompleteness& completeness);

// The last JSON line of an incomplete scan, told from a file's line by its one member
// "incomplete": unratedFiles, missingBytes, unreadableBytes and unreadable (a list of
// [begin, end) byte ranges from the volume's start).
void WriteIncompleteJson(JsonLineWriter& out, const app::ScanCompleteness& completeness);

}  // namespace cli
