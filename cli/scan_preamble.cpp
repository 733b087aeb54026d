/*
 * Carries out the part of scan and recover that comes after option parsing: validating --types,
 * resolving the volume, taking the engine snapshot, and walking its results into nodes. Each step
 * either continues or prints one line and returns an exit code, so the caller only has to check
 * Run's result. The driver keeps the snapshot and its completeness after Run, and ReportIncomplete
 * reads them afterwards.
 */
#include "cli/scan_preamble.h"

#include <cstdio>

#include "cli/bad_map_option.h"
#include "cli/commands.h"
#include "cli/result_format.h"
#include "core/engine_session.h"
#include "platform/wide_string.h"

namespace cli {

ScanPreamble::ScanPreamble(const ScanArgs& scanArgs)
    : args(scanArgs), driver(app::Engine()), progress(scanArgs.progress) {}

int ScanPreamble::Run() {
    InstallInterruptHandler();
    app::WalkOptions options;
    options.allChances = args.allChances;
    // listOnce is set to true for every scan and recover.
    options.listOnce = true;
    if (!args.types.empty()) {
        std::string error;
        if (!ParseTypeList(args.types, options.typeSelection, error)) {
            std::fprintf(stderr, "undelete: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    // --recycled adds its own digit to the selection even when --types is empty.
    if (args.recycled) options.typeSelection += app::TYPE_RECYCLED;
    if (int rc = ResolveVolume(args.volume, volume)) return rc;
    if (int rc = ApplyBadMap(volume)) return rc;
    if (!driver.Api()) {
        std::fputs("undelete: the recovery engine is not available on this system\n", stderr);
        return kExitVolume;
    }
    driver.KeepLiveFiles(args.recycled);
    // --yes is checked first; since the options exclude each other, at most one of them is set.
    TerminalObserver observer(progress, args.yes ? Answer::Yes : args.no ? Answer::No : Answer::Ask);
    app::ScanDriver::Outcome outcome =
        driver.RunSnapshot(platform::WideFromUtf8(volume.enginePath), &observer);
    // Erases the progress line before any error or result line is printed, so it does not
    // overwrite them.
    progress.Clear();
    switch (outcome) {
        case app::ScanDriver::Outcome::Done:
            break;
        case app::ScanDriver::Outcome::Cancelled:
            std::fprintf(stderr, "undelete: scan of %s cancelled\n", Printable(volume.shown).c_str());
            return kExitCancelled;
        case app::ScanDriver::Outcome::OpenFailed:
            PrintVolumeFailure(driver.Api(), "open", args.volume, volume);
            return kExitVolume;
        default:
            // An interrupt that makes the snapshot fail is reported as a cancel, not as a volume
            // failure.
            if (Interrupted()) {
                std::fprintf(stderr, "undelete: scan of %s cancelled\n", Printable(volume.shown).c_str());
                return kExitCancelled;
            }
            PrintVolumeFailure(driver.Api(), "scan", args.volume, volume);
            return kExitVolume;
    }
    app::WalkCallbacks callbacks;
    callbacks.stopRequested = [] { return Interrupted(); };
    callbacks.result = [this](app::FileNodeInfo& node) { nodes.push_back(node); };
    int32_t counter = 0;
    // WalkResults returns false when stopRequested reports an interrupt during the walk.
    if (!app::WalkResults(driver.Root(), u"/", options, callbacks, counter)) {
        std::fprintf(stderr, "undelete: scan of %s cancelled\n", Printable(volume.shown).c_str());
        return kExitCancelled;
    }
    return kExitOk;
}

void ScanPreamble::ReportIncomplete() const {
    std::fputs(IncompleteScanLines(driver.Completeness()).c_str(), stderr);
}

}  // namespace cli
