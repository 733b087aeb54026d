// undelete scan VOLUME: the deleted files the program offers, one line (or JSON object) each.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/commands.h"
#include "cli/result_format.h"
#include "cli/scan_options.h"
#include "cli/scan_preamble.h"

namespace cli {

int RunScan(int argc, char** argv) {
    CLI::App app(
        "Lists the deleted files of VOLUME that can be recovered: number, recovery chance, size,\n"
        "modified time and path. Files rated Excellent or Good are listed unless --all-chances.",
        "undelete scan");
    app.footer(kVolumeHelp);
    ScanArgs args;
    bool json = false;
    AddScanOptions(app, args);
    app.add_flag("--json", json,
                 "one JSON object a line: number, name, folder, size, chance, created, "
                 "modified, encrypted, streams");
    // A result of -1 means parsing succeeded. Any other value means help or a usage error was
    // already printed and is the exit code.
    if (int rc = ParseCommandLine(app, "scan", argc, argv); rc >= 0) return rc;

    ScanPreamble scan(args);
    // When Run fails, it has already printed its one failure line.
    if (int rc = scan.Run()) return rc;
    const std::vector<app::FileNodeInfo>& nodes = scan.nodes;

    const app::ScanCompleteness& completeness = scan.driver.Completeness();
    if (json) {
        JsonLineWriter out(stdout);
        for (const app::FileNodeInfo& node : nodes) WriteScanJson(out, node);
        // The incomplete object follows the file lines as the last line of the JSON output.
        if (!completeness.Complete()) WriteIncompleteJson(out, completeness);
    } else {
        std::fputs(ScanHeader().c_str(), stdout);
        for (const app::FileNodeInfo& node : nodes) std::fputs(ScanRow(node).c_str(), stdout);
        std::printf("%zu %s found on %s\n", nodes.size(), nodes.size() == 1 ? "file" : "files",
                    Printable(scan.volume.shown).c_str());
    }
    // Flushes stdout before the standard-error report so the two do not interleave on a shared
    // terminal.
    std::fflush(stdout);
    scan.ReportIncomplete();
    // Even after a full listing, an incomplete scan ends with kExitIncomplete.
    return scan.Complete() ? kExitOk : kExitIncomplete;
}

}  // namespace cli
