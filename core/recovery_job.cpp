#include "core/recovery_job.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "core/destination_rule.h"
#include "core/recovered_file_writer.h"
#include "core/recovery_commit_line.h"
#include "core/result_paths.h"
#include "core/shown_file.h"
#include "core/writer_pool.h"
#include "platform/wide_string.h"

namespace app {
namespace {

constexpr auto kPausePoll = std::chrono::milliseconds(100);

std::string SystemText(int err) { return std::strerror(err); }

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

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

// An open folder of the destination, shared by the chain and by the files still being
// written into it.
struct Folder {
    Folder(int f, std::string s) : fd(f), shown(std::move(s)) {}
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd;
    std::string shown;
};
using FolderRef = std::shared_ptr<Folder>;

// The folder chain of the file being written: opened (or made) one component at a time
// from a handle on the destination, never through a symbolic link. A name taken by a
// file or a link gets a number ("photos (1)"). The chain of the last file is kept, since
// files of one folder come one after another.
class FolderChain {
public:
    explicit FolderChain(FolderRef destination) : destination_(std::move(destination)) {}
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    const FolderRef& Current() const { return folders_.empty() ? destination_ : folders_.back(); }

    // Opens `parts` below the destination. False with `error` set; then nothing this call
    // made is left behind.
    bool Enter(const std::vector<std::u16string>& parts, std::string& error) {
        if (parts == parts_) return true;
        // Keep the common beginning.
        size_t common = 0;
        while (common < parts.size() && common < parts_.size() && parts[common] == parts_[common]) ++common;
        DropTo(common);
        const size_t madeBefore = made_.size();
        auto undo = [&] {
            DropTo(common);
            RemoveEmpty(madeBefore);
        };
        for (size_t i = common; i < parts.size(); ++i) {
            const FolderRef parent = Current();
            std::string name = FittedName(parts[i], 0);
            int t = FolderNameTaken(parent->fd, name);
            if (t > 0) {
                int n = FirstFreeNumber(
                    [&](int k) { return FolderNameTaken(parent->fd, FittedName(parts[i], k)); });
                t = n < 0 ? -1 : 0;
                if (n > 0) name = FittedName(parts[i], n);
            }
            if (t < 0) {
                error = "cannot create folder " + parent->shown + "/" + name + ": " +
                        SystemText(errno ? errno : EEXIST);
                undo();
                return false;
            }
            if (::mkdirat(parent->fd, name.c_str(), 0777) == 0) {
                made_.push_back({parent, name});
            } else if (errno != EEXIST) {
                error = "cannot create folder " + parent->shown + "/" + name + ": " + SystemText(errno);
                undo();
                return false;
            }
            int fd = ::openat(parent->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                error = "cannot open folder " + parent->shown + "/" + name + ": " + SystemText(errno);
                undo();
                return false;
            }
            folders_.push_back(std::make_shared<Folder>(fd, parent->shown + "/" + name));
            parts_.push_back(parts[i]);
        }
        return true;
    }

    // Forgets the chain and removes the folders this run made that are still empty
    // (every file meant for them failed), deepest first.
    void Close() {
        DropTo(0);
        RemoveEmpty(0);
    }

private:
    void DropTo(size_t keep) {
        while (folders_.size() > keep) {
            folders_.pop_back();
            parts_.pop_back();
        }
    }
    // Made folders from `first` on: removal fails, harmlessly, when one is not empty.
    void RemoveEmpty(size_t first) {
        while (made_.size() > first) {
            ::unlinkat(made_.back().parent->fd, made_.back().name.c_str(), AT_REMOVEDIR);
            made_.pop_back();
        }
    }

    struct Made {
        FolderRef parent;
        std::string name;
    };
    FolderRef destination_;
    std::vector<FolderRef> folders_;
    std::vector<std::u16string> parts_;
    std::vector<Made> made_;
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

RecoverySummary RunRecovery(const UndeleteApi* api, VolumeAccess* volume,
                            const std::vector<FileNodeInfo*>& nodes, const RecoveryOptions& options,
                            RecoveryControl& control, RecoveryObserver* observer) {
    RecoverySummary summary;
    RecoveryObserver quiet;
    RecoveryObserver& observed = observer ? *observer : quiet;
    // The observer is called from the job's thread and, for the files the pool writes,
    // from the thread that names them: one call at a time.
    std::mutex watchMutex;
    auto watch = [&](auto call) {
        std::lock_guard<std::mutex> lock(watchMutex);
        call(observed);
    };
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
            return refuse("refusing to write to " + destination + ": " + why +
                          "; choose a folder on another device");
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
            return refuse("refusing to write to " + destination + ": " + why +
                          "; choose a folder on another device");
        }
    }

    RecoveryProgress progress;
    progress.filesTotal = nodes.size();
    for (const FileNodeInfo* n : nodes) {
        if (n && !(options.skipSaved && n->saved)) {
            uint64_t b = NodeBytes(*n);
            progress.bytesTotal =
                progress.bytesTotal + b < progress.bytesTotal ? UINT64_MAX : progress.bytesTotal + b;
        }
    }
    watch([&](RecoveryObserver& o) { o.Progress(progress); });

    auto cancelled = [&] {
        return control.cancel.load(std::memory_order_relaxed) || (options.stopHook && options.stopHook());
    };
    // Holds while paused (a cancel ends the hold); true when the run is to stop.
    auto holdOrStop = [&] {
        if (control.Paused() && !cancelled()) {
            watch([](RecoveryObserver& o) { o.Paused(true); });
            control.WaitWhilePaused(kPausePoll, {}, options.stopHook);
            watch([](RecoveryObserver& o) { o.Paused(false); });
        }
        return cancelled();
    };

    const FolderRef destinationFolder = std::make_shared<Folder>(destFd, destination);
    FolderChain chain(destinationFolder);
    SpaceBudget space;
    WriteOptions writeOptions;
    writeOptions.keepExisting = options.keepExisting;
    writeOptions.stopRequested = holdOrStop;
    writeOptions.space = &space;
    writeOptions.progress = [&](uint64_t bytes) {
        progress.bytesDone += bytes;
        watch([&](RecoveryObserver& o) { o.Progress(progress); });
    };

    // Small files are read here (the engine is used on this thread only), written by the
    // pool's threads, and given their names, and reported, in the order of the list by
    // whichever thread finishes the write that the head of the line waits for (the commit
    // line): numbered names, reports, pause and cancel are as in a one-by-one run while
    // this thread reads on. A file stays without its final name until it is committed;
    // the files still unnamed when the run stops are discarded, and with O_TMPFILE they
    // never had a name at all. A stop seen here after a file was read keeps that file
    // from being written.
    struct Pending : CommitLine::Item {
        size_t index = 0;
        FileNodeInfo* node = nullptr;
        FileReport report;
        bool decided = false;  // the outcome is known already (report.outcome)
        FolderRef folder;
        BufferedFile file;
        uint64_t dataBytes = 0;  // bytes read into `file` (held until it is done)
    };
    constexpr size_t kMaxPending = 256;
    constexpr uint64_t kMaxPendingBytes = 32ull << 20;
    std::deque<std::unique_ptr<Pending>> pending;
    uint64_t pendingBytes = 0;
    std::atomic<bool> abandon{false};
    std::atomic<bool> anonymous{options.keepExisting && AnonymousFilesWork()};
    std::vector<uint8_t> scratch;

    // `bytesBefore`: the bar's bytes before the file, which then moves by the file's whole
    // size, whatever part of it was written. Called by one thread at a time: the job's, or
    // the one naming the line's files while the job's thread does not report.
    auto finish = [&](FileReport& report, FileNodeInfo* node, FileOutcome outcome, uint64_t bytesBefore) {
        report.outcome = outcome;
        switch (outcome) {
            case FileOutcome::Recovered:
                ++summary.recovered;
                break;
            case FileOutcome::SavedBefore:
                ++summary.savedBefore;
                break;
            case FileOutcome::Failed:
                ++summary.failed;
                summary.failures.push_back(report.shownPath + ": " + report.message);
                break;
            case FileOutcome::Cancelled:
                break;
        }
        if (node && outcome != FileOutcome::SavedBefore && outcome != FileOutcome::Cancelled)
            progress.bytesDone = bytesBefore + NodeBytes(*node);
        ++progress.filesDone;
        watch([&](RecoveryObserver& o) {
            o.FileFinished(report);
            o.Progress(progress);
        });
    };
    // A written file's outcome: saved state, counts and report.
    auto settle = [&](FileReport& report, FileNodeInfo* node, const WriteResult& written) {
        report.path = written.path;
        report.files = written.files;
        report.bytes = written.bytes;
        if (written.ok) {
            summary.bytes += written.bytes;
            if (options.markSaved) node->saved = true;
            return FileOutcome::Recovered;
        }
        report.message = written.error;
        report.files.clear();
        return written.stopped ? FileOutcome::Cancelled : FileOutcome::Failed;
    };
    // Naming waits while paused (a pause set while a file is reported holds the next one)
    // and stops for good on a cancel; a stop hook is the job's thread's to ask.
    CommitLine line([&] { return !abandon.load() && !control.Cancelled() && !control.Paused(); },
                    [&](CommitLine::Item& item) {
                        Pending& p = static_cast<Pending&>(item);
                        const uint64_t before = progress.bytesDone;
                        if (p.decided) {
                            finish(p.report, p.node, p.report.outcome, before);
                            return;
                        }
                        const WriteResult written = CommitBufferedFile(
                            p.node->Entry(), p.folder->fd, p.folder->shown, p.node->Name(), p.file);
                        finish(p.report, p.node, settle(p.report, p.node, written), before);
                    });
    std::optional<WriterPool> pool;  // started with the first small file; ends before the line
    // Files read and in the line, not handed to the pool yet: they go to it a few at a time,
    // as one task, since waking a writer costs about as much as writing a small file.
    constexpr size_t kBatchFiles = 8;
    std::vector<Pending*> batch;
    auto handOut = [&] {
        if (batch.empty()) return;
        if (!pool) pool.emplace(options.writers ? options.writers : WriterPool::DefaultThreads());
        pool->Submit([files = std::move(batch), &abandon, &anonymous, &line] {
            for (Pending* raw : files) {
                if (!abandon.load(std::memory_order_relaxed)) {
                    WriteBufferedFile(raw->folder->fd, raw->file, &anonymous);
                    // Written: the bytes are not needed again.
                    std::vector<uint8_t>().swap(raw->file.data);
                }
                line.MarkReady(raw);
            }
        });
        batch.clear();
    };

    // Lets go of the files at the head of the line that are done (named and reported).
    auto dropDone = [&] {
        while (!pending.empty() && line.Done(pending.front().get())) {
            pendingBytes -= std::min(pendingBytes, pending.front()->dataBytes);
            pending.pop_front();
        }
    };
    // The run stops: what is not named yet goes. The files decided before the first file
    // not named are reported as they are, and that file is reported cancelled.
    auto discardPending = [&] {
        abandon.store(true);
        handOut();  // every file of the line is marked ready before it stops; queued writes end unwritten
        line.Stop();
        dropDone();
        bool reported = false;
        for (auto& p : pending) {
            if (p->decided) {
                if (!reported) finish(p->report, p->node, p->report.outcome, progress.bytesDone);
                continue;
            }
            DiscardBufferedFile(p->folder->fd, p->file);
            if (!reported) {
                reported = true;
                p->report.path =
                    Joined(p->folder->shown, OutputNames(p->node->Entry(), p->node->Name(), 0)[0]);
                p->report.message = "stopped while writing " + p->report.path;
                finish(p->report, p->node, FileOutcome::Cancelled, progress.bytesDone);
            }
        }
        pending.clear();
        pendingBytes = 0;
        summary.status = RecoveryStatus::Cancelled;
    };
    // Lets go of the files that are done. With `all` it waits for every file; when the
    // line is too long, for its first half (one wait for many files, not one per file).
    // False when the run was cancelled meanwhile.
    auto commit = [&](bool all) {
        for (;;) {
            dropDone();
            if (pending.empty()) return true;
            const bool full = pending.size() >= kMaxPending || pendingBytes >= kMaxPendingBytes;
            if (!all && !full) return true;
            const Pending* target = all ? pending.back().get() : pending[pending.size() / 2].get();
            // The writes still held start now. Held here while paused: nothing more is
            // given its name.
            handOut();
            while (!line.WaitDone(target, kPausePoll)) {
                if (holdOrStop()) {
                    discardPending();
                    return false;
                }
            }
        }
    };
    // A file whose outcome is known at once: reported now, or after the files before it.
    auto decided = [&](size_t i, FileNodeInfo* node, FileReport& report, FileOutcome outcome) {
        if (pending.empty()) {
            finish(report, node, outcome, progress.bytesDone);
            return;
        }
        auto p = std::make_unique<Pending>();
        p->index = i;
        p->node = node;
        p->report = std::move(report);
        p->report.outcome = outcome;
        p->decided = true;
        Pending* raw = p.get();
        pending.push_back(std::move(p));
        line.Append(raw, true, true);
    };

    for (size_t i = 0; i < nodes.size() && summary.status != RecoveryStatus::Cancelled; ++i) {
        if (holdOrStop()) {
            summary.status = RecoveryStatus::Cancelled;
            break;
        }
        FileNodeInfo* node = nodes[i];
        FileReport report;
        report.index = i;
        report.node = node;
        if (node) {
            watch([&](RecoveryObserver& o) { o.FileStarted(i, *node); });
            report.shownPath = ShownPathUtf8(*node);
        }
        if (!node || !node->Entry()) {
            report.message = "the file's record is missing";
            decided(i, node, report, FileOutcome::Failed);
            continue;
        }
        if (options.skipSaved && node->saved) {
            decided(i, node, report, FileOutcome::SavedBefore);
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
            decided(i, node, report, FileOutcome::Failed);
            continue;
        }
        if (!chain.Enter(parts, error)) {
            report.message = error;
            decided(i, node, report, FileOutcome::Failed);
            continue;
        }
        const FolderRef folder = chain.Current();

        // A small file goes to the pool; a large or encrypted one, or one that would
        // replace an existing file, is written here once the files before it are done.
        if (options.keepExisting && FitsInMemory(node->Entry())) {
            uint64_t freeBytes = 0;
            const uint64_t needed = BytesToWrite(api, volume, node->Entry());
            if (needed > 0 && !space.Take(folder->fd, needed, &freeBytes)) {
                report.path = Joined(folder->shown, OutputNames(node->Entry(), node->Name(), 0)[0]);
                report.message = "not enough free space for " + report.path + ": it needs " +
                                 std::to_string(needed) + " bytes, " + std::to_string(freeBytes) +
                                 " are free";
                decided(i, node, report, FileOutcome::Failed);
                continue;
            }
            auto p = std::make_unique<Pending>();
            p->index = i;
            p->node = node;
            p->report = std::move(report);
            p->folder = folder;
            const bool read = ReadBufferedFile(api, volume, node->Entry(), p->file, scratch);
            p->dataBytes = p->file.data.size();
            pendingBytes += p->dataBytes;
            Pending* raw = p.get();
            pending.push_back(std::move(p));
            // The stop and pause are asked once more before the file is handed out.
            if (holdOrStop()) {
                discardPending();
                break;
            }
            if (!read) {
                line.Append(raw, true, true);  // nothing to write: the commit reports the failure
            } else {
                line.Append(raw, false);
                batch.push_back(raw);
                if (batch.size() >= kBatchFiles) handOut();
            }
            if (!commit(false)) break;
            continue;
        }

        if (!commit(true)) break;
        const uint64_t bytesBefore = progress.bytesDone;
        WriteResult written = WriteRecoveredFileAt(api, volume, node->Entry(), folder->fd, folder->shown,
                                                   node->Name(), writeOptions);
        FileOutcome outcome = settle(report, node, written);
        finish(report, node, outcome, bytesBefore);
        if (outcome == FileOutcome::Cancelled) {
            summary.status = RecoveryStatus::Cancelled;
            break;
        }
    }
    if (summary.status == RecoveryStatus::Cancelled) {
        if (!pending.empty()) discardPending();
    } else if (!pending.empty() && holdOrStop()) {
        discardPending();
    } else {
        commit(true);
    }
    pool.reset();
    line.Stop();
    chain.Close();

    // One flush of the destination's file system before the run is reported done.
    if (::syncfs(destinationFolder->fd) != 0)
        summary.flushError = "cannot flush " + destination + ": " + SystemText(errno);
    return summary;
}

}  // namespace app
