// undelete recover VOLUME --to DIR: chooses the offered files and runs the application's
// recovery job on them; here are only the options, the terminal output and the exit codes.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/destination_rule.h"
#include "core/engine_session.h"
#include "core/recovery_job.h"
#include "core/shown_file.h"
#include "cli/commands.h"
#include "core/file_damage.h"
#include "cli/result_format.h"
#include "cli/scan_options.h"
#include "cli/scan_preamble.h"
#include "cli/terminal.h"
#include "platform/read_retry.h"
#include "platform/wide_string.h"

namespace cli {
namespace {

// The run's pause and cancel flags. SIGINT, SIGTERM and SIGHUP set cancel (a lock-free
// atomic store is safe in a handler); the job then stops within one chunk and removes the
// file it was writing.
app::RecoveryControl gControl;

void OnStopSignal(int) { gControl.cancel.store(true, std::memory_order_relaxed); }

void InstallStopSignals() {
    static_assert(std::atomic<bool>::is_always_lock_free);
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    platform::SetReadCancelFlag(&gControl.cancel);
}

bool Matches(const std::vector<std::string>& globs, const std::string& path, const std::string& name) {
    for (const std::string& g : globs) {
        if (::fnmatch(g.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
        if (::fnmatch(g.c_str(), path.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// Terminal output of a run: one line per file on standard output, failures on standard
// error, and the bar moved by bytes. A file written whole except for sectors the disk
// could not give (written as zeros) says so on its line, with the lost byte ranges.
class TerminalRecovery : public app::RecoveryObserver {
public:
    TerminalRecovery(ProgressLine& progress, const VolumeAccess* volume)
        : progress_(progress), volume_(volume), lineByLine_(::isatty(STDOUT_FILENO) == 1) {}

    size_t DamagedFiles() const { return damagedFiles_; }

    void FileFinished(const app::FileReport& r) override {
        progress_.Clear();
        switch (r.outcome) {
            case app::FileOutcome::Recovered: {
                std::string extra;
                if (r.files.size() > 1)
                    extra = " and " + std::to_string(r.files.size() - 1) + " named stream(s)";
                const app::FileDamage damage =
                    app::FindFileDamage(volume_, r.node ? r.node->Entry() : nullptr);
                if (damage.Any()) {
                    ++damagedFiles_;
                    extra += "; damaged: " + std::to_string(damage.lostBytes) +
                             " bytes could not be read and are zeros (" + app::LostRangesText(damage) + ")";
                }
                std::printf("recovered %s -> %s (%" PRIu64 " bytes%s)\n", Printable(r.shownPath).c_str(),
                            Printable(r.path).c_str(), r.bytes, extra.c_str());
                // A terminal sees each line at once; a pipe or file takes them in blocks.
                if (lineByLine_) std::fflush(stdout);
                break;
            }
            case app::FileOutcome::Failed:
                std::fprintf(stderr, "undelete: cannot recover %s: %s\n", Printable(r.shownPath).c_str(),
                             Printable(r.message).c_str());
                break;
            case app::FileOutcome::Cancelled:
                std::fprintf(stderr,
                             "undelete: cancelled while writing %s; the partly written file was removed\n",
                             Printable(r.path.empty() ? r.shownPath : r.path).c_str());
                break;
            case app::FileOutcome::SavedBefore:
                std::printf("skipped %s: saved before\n", Printable(r.shownPath).c_str());
                break;
        }
    }

    void Progress(const app::RecoveryProgress& p) override {
        if (!progress_.Enabled() || p.bytesTotal == 0) return;
        if (p.filesDone != shownFiles_) {
            shownFiles_ = p.filesDone;
            progress_.Phase("recovering " + std::to_string(p.filesDone) + "/" + std::to_string(p.filesTotal) +
                            " files");
        }
        uint64_t done = std::min(p.bytesDone, p.bytesTotal);
        // done * 1000 cannot overflow for any size a volume holds below 2^54 bytes.
        uint64_t perMille =
            p.bytesTotal > (uint64_t(1) << 53) ? done / (p.bytesTotal / 1000) : done * 1000 / p.bytesTotal;
        progress_.PerMille(uint32_t(std::min<uint64_t>(perMille, 1000)));
    }

private:
    ProgressLine& progress_;
    const VolumeAccess* volume_;
    size_t damagedFiles_ = 0;
    bool lineByLine_;
    size_t shownFiles_ = SIZE_MAX;
};

}  // namespace

int RunRecover(int argc, char** argv) {
    CLI::App app(
        "Writes the deleted files of VOLUME that can be recovered into DIR: all offered files, or\n"
        "those chosen with --match and --number (as numbered by 'undelete scan' with the same\n"
        "--types and --all-chances). DIR must not be on the scanned volume. An existing file is\n"
        "never replaced: a name that is taken gets a number, as in \"report (1).doc\". Named streams\n"
        "are written as \"name:stream\" files; encrypted files in their raw encrypted form as\n"
        "\"name.bak\".",
        "undelete recover");
    app.footer(kVolumeHelp);
    ScanArgs args;
    std::string dir;
    bool keepPaths = false;
    std::vector<std::string> globs;
    std::vector<int> numbers;
    AddScanOptions(app, args);
    app.add_option("--to", dir, "folder to write the files into (made when missing)")
        ->required()
        ->type_name("DIR");
    app.add_flag("--keep-paths", keepPaths, "write each file under its folders inside DIR");
    app.add_option("--match", globs, "only files whose name or path matches GLOB (case-blind); repeatable")
        ->type_name("GLOB")
        ->take_last()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--number", numbers, "only the file numbered N; repeatable")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::PositiveNumber);
    if (int rc = ParseCommandLine(app, "recover", argc, argv); rc >= 0) return rc;

    if (dir.empty()) {
        std::fputs("undelete: --to DIR is empty\n", stderr);
        return kExitUsage;
    }
    // Refused before anything is read: a destination on the scanned volume, or one that
    // is not a folder. The job checks again before it writes.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (std::string why = app::DestinationConflict(args.volume.path, dir); !why.empty()) {
        std::fprintf(stderr, "undelete: refusing to write to %s: %s; choose a folder on another device\n",
                     Printable(dir).c_str(), Printable(why).c_str());
        return kExitUsage;
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "undelete: cannot write to %s: %s\n", Printable(dir).c_str(),
                     std::strerror(ENOTDIR));
        return kExitUsage;
    }

    ScanPreamble scan(args);
    if (int rc = scan.Run()) return rc;
    // What the scan could not see (unrated files, a cut-short volume) is said before any file.
    scan.ReportIncomplete();
    app::ScanDriver& driver = scan.driver;
    ProgressLine& progress = scan.progress;
    const ResolvedVolume& volume = scan.volume;
    std::vector<app::FileNodeInfo>& nodes = scan.nodes;

    // The chosen nodes, in walk order.
    std::set<int> wanted(numbers.begin(), numbers.end());
    std::vector<app::FileNodeInfo*> chosen;
    for (app::FileNodeInfo& node : nodes) {
        bool take =
            (globs.empty() && wanted.empty()) || wanted.count(node.number) ||
            (!globs.empty() && Matches(globs, app::ShownPathUtf8(node), platform::Utf8FromWide(node.Name())));
        if (take) chosen.push_back(&node);
    }
    for (int n : wanted) {
        if (n > int(nodes.size())) {
            std::fprintf(stderr, "undelete: no offered file has number %d (%zu offered on %s)\n", n,
                         nodes.size(), Printable(volume.shown).c_str());
            return kExitUsage;
        }
    }
    if (chosen.empty() && !globs.empty()) {
        std::fprintf(stderr, "undelete: no offered file on %s matches --match\n",
                     Printable(volume.shown).c_str());
        return kExitSomeFailed;
    }

    InstallStopSignals();
    app::RecoveryOptions options;
    options.destination = dir;
    options.scannedVolume = args.volume.path;
    options.keepPaths = keepPaths;
    options.keepExisting = true;
    options.stopHook = [] { return Interrupted(); };
    TerminalRecovery observer(progress, driver.Volume());
    app::RecoverySummary summary =
        app::RunRecovery(driver.Api(), driver.Volume(), chosen, options, gControl, &observer);
    progress.Clear();
    if (summary.status == app::RecoveryStatus::Refused) {
        std::fprintf(stderr, "undelete: %s\n", Printable(summary.refusal).c_str());
        return kExitUsage;
    }
    if (!summary.flushError.empty())
        std::fprintf(stderr, "undelete: %s\n", Printable(summary.flushError).c_str());
    const bool cancelled = summary.status == app::RecoveryStatus::Cancelled;
    const size_t damaged = observer.DamagedFiles();
    const std::string damagedText =
        damaged
            ? ", " + std::to_string(damaged) + (damaged == 1 ? " file" : " files") + " with unreadable parts"
            : "";
    std::printf("%zu %s written, %" PRIu64 " bytes, %zu %s%s%s\n", summary.recovered,
                summary.recovered == 1 ? "file" : "files", summary.bytes, summary.failed,
                summary.failed == 1 ? "failure" : "failures", damagedText.c_str(),
                cancelled ? ", cancelled" : "");
    if (cancelled) return kExitCancelled;
    // A file written with zeros for what the disk could not give is not a clean success,
    // nor is a run over a scan that could not see everything.
    if (summary.failed || damaged || !summary.flushError.empty()) return kExitSomeFailed;
    return driver.Completeness().Complete() ? kExitOk : kExitIncomplete;
}

}  // namespace cli
