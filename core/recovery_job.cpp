#include "core/recovery_job.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/destination_rule.h"
#include "core/recovered_file_writer.h"
#include "core/result_paths.h"
#include "core/shown_file.h"
#include "platform/wide_string.h"

namespace app {
namespace {

constexpr auto kPausePoll = std::chrono::milliseconds(100);

std::string SystemText(int err) { return std::strerror(err); }

// Makes `path` and its missing parents (the destination as the user named it).
bool MakeFolders(const std::string& path, std::string& error) {
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (!part.empty()) {
            struct stat st;
            if (::stat(part.c_str(), &st) != 0) {
                if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                    error = "cannot create folder " + part + ": " + SystemText(errno);
                    return false;
                }
            } else if (!S_ISDIR(st.st_mode)) {
                error = "cannot write to " + part + ": " + SystemText(ENOTDIR);
                return false;
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

// The in-volume folders of a node, each made safe as one component.
std::vector<std::u16string> FolderComponents(const FileNodeInfo& node) {
    std::vector<std::u16string> parts;
    std::u16string folder = node.DisplayFolder();
    size_t pos = 0;
    while (pos < folder.size()) {
        size_t slash = folder.find(u'/', pos);
        if (slash == std::u16string::npos) slash = folder.size();
        if (slash > pos) parts.push_back(SafeComponent(std::u16string_view(folder).substr(pos, slash - pos)));
        pos = slash + 1;
    }
    return parts;
}

// 1 when the folder name cannot be used (a file, a link, anything but a real folder),
// 0 when it is free or a real folder, -1 on another error.
int FolderNameTaken(int parent, const std::string& name) {
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
    return S_ISDIR(st.st_mode) ? 0 : 1;
}

// The folder chain of the file being written: opened (or made) one component at a time
// from a handle on the destination, never through a symbolic link. A name taken by a
// file or a link gets a number ("photos (1)"). The chain of the last file is kept, since
// files of one folder come one after another.
class FolderChain {
public:
    FolderChain(int destination, std::string shown) : destination_(destination), destinationShown_(std::move(shown)) {}
    ~FolderChain() { Close(); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    int Fd() const { return fds_.empty() ? destination_ : fds_.back(); }
    const std::string& Shown() const { return shown_.empty() ? destinationShown_ : shown_.back(); }

    // Opens `parts` below the destination. False with `error` set; then nothing this call
    // made is left behind.
    bool Enter(const std::vector<std::u16string>& parts, std::string& error) {
        if (parts == parts_) return true;
        // Keep the common beginning.
        size_t common = 0;
        while (common < parts.size() && common < parts_.size() && parts[common] == parts_[common]) ++common;
        Truncate(common);
        for (size_t i = common; i < parts.size(); ++i) {
            int parent = Fd();
            const std::string& parentShown = Shown();
            std::string name = FittedName(parts[i], 0);
            int t = FolderNameTaken(parent, name);
            if (t > 0) {
                int n = FirstFreeNumber([&](int k) { return FolderNameTaken(parent, FittedName(parts[i], k)); });
                t = n < 0 ? -1 : 0;
                if (n > 0) name = FittedName(parts[i], n);
            }
            if (t < 0) {
                error = "cannot create folder " + parentShown + "/" + name + ": " + SystemText(errno ? errno : EEXIST);
                Undo(common);
                return false;
            }
            bool made = false;
            if (::mkdirat(parent, name.c_str(), 0777) == 0) made = true;
            else if (errno != EEXIST) {
                error = "cannot create folder " + parentShown + "/" + name + ": " + SystemText(errno);
                Undo(common);
                return false;
            }
            int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                error = "cannot open folder " + parentShown + "/" + name + ": " + SystemText(errno);
                if (made) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
                Undo(common);
                return false;
            }
            fds_.push_back(fd);
            names_.push_back(name);
            made_.push_back(made);
            shown_.push_back(parentShown + "/" + name);
            parts_.push_back(parts[i]);
        }
        return true;
    }

    // Removes the folders made for the current file that are still empty (after a failed
    // write), deepest first, and forgets the chain.
    void RemoveMadeFolders() { Undo(0); }

    void Close() { Truncate(0); }

private:
    void Truncate(size_t keep) { DropTo(keep, false); }
    // Drops the chain back to `keep` levels, removing folders this run made on the way
    // when they are empty.
    void Undo(size_t keep) { DropTo(keep, true); }
    void DropTo(size_t keep, bool removeMade) {
        while (fds_.size() > keep) {
            bool made = made_.back();
            std::string name = names_.back();
            ::close(fds_.back());
            fds_.pop_back();
            names_.pop_back();
            made_.pop_back();
            shown_.pop_back();
            parts_.pop_back();
            if (removeMade && made) ::unlinkat(Fd(), name.c_str(), AT_REMOVEDIR);  // fails, harmlessly, when not empty
        }
    }

    int destination_;
    std::string destinationShown_;
    std::vector<int> fds_;
    std::vector<std::string> names_;
    std::vector<bool> made_;
    std::vector<std::string> shown_;
    std::vector<std::u16string> parts_;
};

}  // namespace

uint64_t NodeBytes(const FileNodeInfo& node) {
    uint64_t total = 0;
    for (const ENTRY_STREAM* s = node.Entry() ? node.Entry()->streams : nullptr; s; s = s->next) {
        uint64_t b = s->size > 0 ? uint64_t(s->size) : 0;
        total = total + b < total ? UINT64_MAX : total + b;
    }
    return total;
}

RecoverySummary RunRecovery(const UndeleteApi* api, VolumeAccess* volume, const std::vector<FileNodeInfo*>& nodes,
                            const RecoveryOptions& options, RecoveryControl& control, RecoveryObserver* observer) {
    RecoverySummary summary;
    RecoveryObserver quiet;
    RecoveryObserver& watch = observer ? *observer : quiet;
    auto refuse = [&](const std::string& why) {
        summary.status = RecoveryStatus::Refused;
        summary.refusal = why;
        return summary;
    };

    std::string destination = options.destination;
    if (destination.empty()) return refuse("no destination folder was given");
    while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
    if (!options.scannedVolume.empty()) {
        if (std::string why = DestinationConflict(options.scannedVolume, destination); !why.empty())
            return refuse("refusing to write to " + destination + ": " + why + "; choose a folder on another device");
    }
    std::string error;
    if (!MakeFolders(destination, error)) return refuse(error);
    int destFd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destFd < 0) return refuse("cannot write to " + destination + ": " + SystemText(errno));
    // Checked again on the folder as opened, in case a link changed on the way.
    if (!options.scannedVolume.empty()) {
        std::string opened = "/proc/self/fd/" + std::to_string(destFd);
        if (std::string why = DestinationConflict(options.scannedVolume, opened); !why.empty()) {
            ::close(destFd);
            return refuse("refusing to write to " + destination + ": " + why + "; choose a folder on another device");
        }
    }

    RecoveryProgress progress;
    progress.filesTotal = nodes.size();
    for (const FileNodeInfo* n : nodes) {
        if (n && !(options.skipSaved && n->saved)) {
            uint64_t b = NodeBytes(*n);
            progress.bytesTotal = progress.bytesTotal + b < progress.bytesTotal ? UINT64_MAX : progress.bytesTotal + b;
        }
    }
    watch.Progress(progress);

    auto cancelled = [&] {
        return control.cancel.load(std::memory_order_relaxed) || (options.stopHook && options.stopHook());
    };
    // Holds while paused (a cancel ends the hold); true when the run is to stop.
    auto holdOrStop = [&] {
        if (control.pause.load(std::memory_order_relaxed) && !cancelled()) {
            watch.Paused(true);
            while (control.pause.load(std::memory_order_relaxed) && !cancelled()) std::this_thread::sleep_for(kPausePoll);
            watch.Paused(false);
        }
        return cancelled();
    };

    FolderChain chain(destFd, destination);
    WriteOptions writeOptions;
    writeOptions.keepExisting = options.keepExisting;
    writeOptions.stopRequested = holdOrStop;
    writeOptions.progress = [&](uint64_t bytes) {
        progress.bytesDone += bytes;
        watch.Progress(progress);
    };

    for (size_t i = 0; i < nodes.size(); ++i) {
        if (holdOrStop()) {
            summary.status = RecoveryStatus::Cancelled;
            break;
        }
        FileNodeInfo* node = nodes[i];
        FileReport report;
        report.index = i;
        report.node = node;
        if (node) {
            watch.FileStarted(i, *node);
            report.shownPath = ShownPathUtf8(*node);
        }
        const uint64_t bytesBefore = progress.bytesDone;
        auto finish = [&](FileOutcome outcome) {
            report.outcome = outcome;
            switch (outcome) {
            case FileOutcome::Recovered: ++summary.recovered; break;
            case FileOutcome::SavedBefore: ++summary.savedBefore; break;
            case FileOutcome::Failed:
                ++summary.failed;
                summary.failures.push_back(report.shownPath + ": " + report.message);
                break;
            case FileOutcome::Cancelled: break;
            }
            // The bar moves by the file's whole size, whatever part of it was written.
            if (node && outcome != FileOutcome::SavedBefore && outcome != FileOutcome::Cancelled)
                progress.bytesDone = bytesBefore + NodeBytes(*node);
            ++progress.filesDone;
            watch.FileFinished(report);
            watch.Progress(progress);
        };
        if (!node || !node->Entry()) {
            report.message = "the file's record is missing";
            finish(FileOutcome::Failed);
            continue;
        }
        if (options.skipSaved && node->saved) {
            finish(FileOutcome::SavedBefore);
            continue;
        }

        std::vector<std::u16string> parts;
        if (options.keepPaths) parts = FolderComponents(*node);
        // The whole path must stay within what the system takes (PATH_MAX), checked
        // before any folder is made.
        size_t length = destination.size() + 1 + kNameMaxBytes;
        for (const std::u16string& p : parts) length += FittedName(p, 0).size() + 1;
        std::string name = FittedName(SafeComponent(node->Name()), 0);
        length = length - kNameMaxBytes + name.size() + 8;  // room for a number
        if (length >= PATH_MAX) {
            report.message = "its path is longer than the system allows (" + std::to_string(length) +
                             " bytes, at most " + std::to_string(PATH_MAX - 1) + ")";
            finish(FileOutcome::Failed);
            continue;
        }
        if (!chain.Enter(parts, error)) {
            report.message = error;
            finish(FileOutcome::Failed);
            continue;
        }

        WriteResult written =
            WriteRecoveredFileAt(api, volume, node->Entry(), chain.Fd(), chain.Shown(), node->Name(), writeOptions);
        report.path = written.path;
        report.files = written.files;
        report.bytes = written.bytes;
        if (written.ok) {
            summary.bytes += written.bytes;
            if (options.markSaved) node->saved = true;
            finish(FileOutcome::Recovered);
            continue;
        }
        report.message = written.error;
        report.files.clear();
        if (options.keepPaths) chain.RemoveMadeFolders();
        if (written.stopped) {
            finish(FileOutcome::Cancelled);
            summary.status = RecoveryStatus::Cancelled;
            break;
        }
        finish(FileOutcome::Failed);
    }
    chain.Close();

    // One flush of the destination's file system before the run is reported done.
    if (::syncfs(destFd) != 0) summary.flushError = "cannot flush " + destination + ": " + SystemText(errno);
    ::close(destFd);
    return summary;
}

}  // namespace app
