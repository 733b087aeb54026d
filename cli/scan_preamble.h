// The start that scan and recover share once their options are parsed: the interrupt
// handler, the volume resolved (with --partition, --offset and --bad-map), the snapshot
// taken with the engine's questions answered as --yes / --no say, and the results walked
// into the offered files (--types, --all-chances, --recycled), with one failure line and
// its exit code when a step fails; then what the scan could not see, told on standard error.
#pragma once
#include <vector>

#include "cli/scan_options.h"
#include "cli/terminal.h"
#include "cli/volume_argument.h"
#include "core/results_walk.h"
#include "core/scan_driver.h"

namespace cli {

class ScanPreamble {
public:
    explicit ScanPreamble(const ScanArgs& args);

    // Runs the scan. 0 with `nodes` filled (the driver then holds snapshot and volume), or
    // the exit code after one failure line.
    int Run();
    // The lines that say the scan is incomplete (unrated files, a cut-short volume), on
    // standard error; nothing for a complete scan.
    void ReportIncomplete() const;
    bool Complete() const { return driver.Completeness().Complete(); }

    const ScanArgs& args;
    app::ScanDriver driver;
    ProgressLine progress;
    ResolvedVolume volume;
    std::vector<app::FileNodeInfo> nodes;  // the offered files, numbered in walk order
};

}  // namespace cli
