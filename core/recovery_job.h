// The recovery job: writes a list of chosen result nodes into a destination folder, in
// their order, with the counts, failures, byte progress, pause and cancel that both
// front ends show. Small files are read whole and written by a few threads at once while
// the volume is read on; they get their final names, and are reported, in list order.
// It refuses a destination on the scanned volume, walks and makes the folders under the
// destination without following symbolic links, writes each file without a name or under
// a temporary one and names it when complete, and flushes the destination (one syncfs)
// before it reports the run done.
//
// The job holds no global state and runs on whatever thread calls Run (the command's
// main thread, the desktop program's recovery worker). Pause and cancel are atomic flags
// the caller owns; a signal handler may set them (a lock-free atomic store is safe
// there). Everything else reaches the caller through the observer: on the job's thread,
// or, for the small files the writer threads make, on the thread that names them; one
// call at a time, in list order.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "core/results_walk.h"
#include "core/run_control.h"
#include "engine/interface.h"

namespace app {

// Pause and cancel, set from any thread (or a signal handler) and polled by the job
// between chunks of 256 KiB and between files.
using RecoveryControl = RunControl;

struct RecoveryOptions {
    // The destination folder (UTF-8 path); made, with its missing parents, when missing.
    // The folder itself is taken as the user named it; everything below it that a
    // volume names is walked without following symbolic links.
    std::string destination;
    // The scanned volume as the user named it (block device, mount point with its
    // trailing "/", or image file; without "@offset"). When set, a destination on the
    // same bytes in any form is refused before anything is written.
    std::string scannedVolume;
    // Write each file under its in-volume folders (made-up folders removed) instead of
    // directly into the destination.
    bool keepPaths = false;
    // Never replace an existing file: a taken name gets a number ("report (1).doc").
    // Without it, an existing file of the same name is replaced (atomically, by rename).
    bool keepExisting = true;
    // A node marked `saved` is not written again but reported as saved before.
    bool skipSaved = true;
    // Set `saved` on each node written.
    bool markSaved = true;
    // Optional extra stop condition, polled with the cancel flag (the command's hook for
    // its signal flag, or none).
    std::function<bool()> stopHook;
    // Threads that write small files while the volume is read on (0: chosen for the
    // machine). Reports, names and the order of the files are the same for any number.
    unsigned writers = 0;
};

enum class FileOutcome {
    Recovered,    // written and renamed to its final name
    Failed,       // not written; `message` says why; nothing stands under the final name
    SavedBefore,  // marked saved by an earlier run; not written again
    Cancelled,    // stopped while this file was written; its temporary file was removed
};

// What became of one node.
struct FileReport {
    size_t index = 0;  // position in the job's list
    const FileNodeInfo* node = nullptr;
    FileOutcome outcome = FileOutcome::Failed;
    std::string shownPath;           // the node's in-volume path (UTF-8)
    std::string path;                // the file as written (the ".bak" file for an encrypted one)
    std::vector<std::string> files;  // every file written: the main file, then "name:stream" files
    uint64_t bytes = 0;              // bytes of data written (holes not counted)
    std::string message;             // why it failed, in one line
};

// Byte progress over the whole run: `bytesTotal` is the sum of the sizes of the streams of
// every node to be written (saved nodes excluded), so a single large file moves it.
struct RecoveryProgress {
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    size_t filesDone = 0;  // nodes handled (written, failed or skipped)
    size_t filesTotal = 0;
};

// Callbacks of a run, one at a time, on the job's thread or on a writer thread (see
// above). Every member is optional.
class RecoveryObserver {
public:
    virtual ~RecoveryObserver() = default;
    virtual void FileStarted(size_t /*index*/, const FileNodeInfo& /*node*/) {}
    virtual void FileFinished(const FileReport& /*report*/) {}
    // After each chunk written and after each file; cheap, may be called often.
    virtual void Progress(const RecoveryProgress& /*progress*/) {}
    // Called once when the job starts holding for a pause and once when it goes on.
    virtual void Paused(bool /*paused*/) {}
};

enum class RecoveryStatus {
    Done,       // every node handled (some may have failed) and the destination flushed
    Cancelled,  // stopped by cancel; files finished before stay, flushed
    Refused,    // nothing written: the destination is on the scanned volume, or unusable
};

struct RecoverySummary {
    RecoveryStatus status = RecoveryStatus::Done;
    std::string refusal;  // Refused: one line saying why
    size_t recovered = 0;
    size_t failed = 0;
    size_t savedBefore = 0;
    uint64_t bytes = 0;                 // data bytes written
    std::vector<std::string> failures;  // one line per failed file: "<shown path>: <why>"
    std::string flushError;             // syncfs failed: the data may not be on disk
};

// Writes `nodes` (in order) into options.destination. `api` and `volume` are the engine
// table and the open volume the nodes' snapshot belongs to.
RecoverySummary RunRecovery(const UndeleteApi* api, VolumeAccess* volume,
                            const std::vector<FileNodeInfo*>& nodes, const RecoveryOptions& options,
                            RecoveryControl& control, RecoveryObserver* observer = nullptr);

// The bytes a node adds to the run's total: the sizes of its streams (damaged negative
// sizes count 0).
uint64_t NodeBytes(const FileNodeInfo& node);

}  // namespace app
