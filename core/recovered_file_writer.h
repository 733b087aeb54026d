// Writes a snapshot entry back as ordinary files, and reads one whole into memory.
// Every stream is read through the engine's stream reader in chunks of 256 KiB rounded
// down to whole clusters (uncompressed runs straight through the table's cluster read, so
// sparse runs can be skipped); the unnamed stream goes to the file's own name and each
// named stream to "name:stream". An encrypted file is not decrypted: its raw encrypted
// form goes to "name.bak" (Linux has no raw import of encrypted files).
//
// Safety of the destination: files are made relative to a handle on their folder with
// O_NOFOLLOW | O_EXCL, under a temporary name, and renamed to their final names only
// when every stream is complete (never replacing a file unless asked to). A file cut
// short by an error or a stop never stands under its final name. Sparse runs become holes;
// before writing, the folder's free space is checked against the clusters to be written.
// Names are fitted to 255 bytes. The file gets back its modified and accessed times.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "engine/interface.h"

namespace app {

inline constexpr uint32_t kRecoveryBufferBytes = 0x40000;  // 256 KiB
inline constexpr uint32_t kEncryptedPieceBytes = 5000;
// Files whose streams together hold at most this many bytes can be read whole into
// memory and written in one go (BufferedFile below).
inline constexpr uint64_t kBufferedFileMaxBytes = 0x100000;  // 1 MiB

// The free space of a destination, asked of the system once and then counted down by
// what each file takes. It is asked again every few thousand files and whenever the
// count comes near a file's needs, so files made meanwhile by others are seen before
// they matter. Safe to share between threads.
class SpaceBudget {
public:
    // True when `needed` bytes fit on the file system of `folderFd`; they are then taken
    // from the count. False with *freeBytes set to what is free when they do not fit.
    bool Take(int folderFd, uint64_t needed, uint64_t* freeBytes);

private:
    std::mutex mutex_;
    bool known_ = false;
    uint64_t free_ = 0;
    uint32_t sinceAsked_ = 0;
};

struct WriteOptions {
    // Never replace an existing file: the first free numbered name ("report (1).doc") is
    // taken for the file and all its streams. Without it an existing file is replaced.
    bool keepExisting = false;
    // Kept for callers of the earlier interface: a failed or stopped write never leaves a
    // file under its final name, and its temporary files are always removed.
    bool removePartial = true;
    // Polled between chunks; true stops the write. It may block (a pause).
    std::function<bool()> stopRequested;
    // Called after each chunk with the stream bytes just handled (holes included), so the
    // sum over a file is the sum of its stream sizes.
    std::function<void(uint64_t bytes)> progress;
    // The run's free-space count; without it the file system is asked for each file.
    SpaceBudget* space = nullptr;
};

struct WriteResult {
    bool ok = false;
    bool stopped = false;
    bool noSpace = false;            // refused before writing: the destination is too full
    std::string path;                // the main file (or the ".bak" file) as written
    std::vector<std::string> files;  // every file made under its final name, in order
    uint64_t bytes = 0;              // stream bytes written (holes included)
    std::string error;               // what failed, on which path, and why
    bool partialRemoved = false;     // temporary files of a failed write were removed
};

// Writes `entry` into the folder open as `folderFd` under `name` (made safe and fitted
// to 255 bytes here). `folderShown` is the folder's path for messages and results.
WriteResult WriteRecoveredFileAt(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                                 int folderFd, const std::string& folderShown, const std::u16string& name,
                                 const WriteOptions& options = {});

// A small file read whole into memory, so that its writing can go on another thread
// while the volume is read on: ReadBufferedFile (on the thread that uses the engine), then
// WriteBufferedFile (any thread), then CommitBufferedFile or DiscardBufferedFile (one
// thread, in the order of the files, so numbered names come out as in a one-by-one run).
// Until committed its files have no name in the folder (O_TMPFILE, where the file system
// has it) or a temporary one; a file never stands under its final name before it is
// complete, and a discarded or failed one leaves nothing behind.
struct BufferedFile {
    struct Piece {
        uint64_t position = 0;  // in the stream's file
        size_t offset = 0;      // in `data`
        size_t length = 0;
    };
    struct Output {
        bool named = false;         // a named stream ("name:stream")
        size_t stream = 0;          // its place among the named streams
        uint64_t length = 0;        // the file's length (holes at the end included)
        std::vector<Piece> pieces;  // the data; what lies between pieces is a hole
        int fd = -1;                // open until committed or discarded
        bool anonymous = false;     // made with O_TMPFILE: no name until linked
        std::string tempName;       // otherwise its temporary name in the folder
    };
    enum class Failure { None, Read, Create, Write };
    std::vector<uint8_t> data;
    std::vector<Output> outputs;  // the unnamed stream's first, then the named streams
    uint64_t bytes = 0;           // stream bytes (holes included)
    struct timespec times[2]{};   // accessed, modified
    Failure failure = Failure::None;
    size_t failedOutput = 0;  // the output a read or write failed on
    int errorCode = 0;        // the system's code of a create or write failure
    std::string readError;    // why a read failed
};

// True for entries ReadBufferedFile takes: not encrypted, sizes not damaged, at most
// kBufferedFileMaxBytes of streams.
bool FitsInMemory(const SNAPSHOT_ENTRY* entry);

// Reads every stream of `entry` into `file` (zeros of whole chunks and sparse runs become
// holes, as WriteRecoveredFileAt makes them). `scratch` is a buffer the caller keeps
// between files. False with file.failure set on a read failure.
bool ReadBufferedFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, BufferedFile& file,
                      std::vector<uint8_t>& scratch);

// Makes the file's outputs in the folder open as `folderFd` and writes them, with their
// times. With `anonymous` set they are made with O_TMPFILE; a file system without it
// clears the flag and gets temporary names, now and for the rest of the run. False with
// file.failure set; then nothing of it is left in the folder.
bool WriteBufferedFile(int folderFd, BufferedFile& file, std::atomic<bool>* anonymous);

// Gives the written outputs their final names for `entry` under `name`, named streams
// first, never replacing an existing file (the first free number is taken, as
// WriteRecoveredFileAt does with keepExisting). Closes every output.
WriteResult CommitBufferedFile(const SNAPSHOT_ENTRY* entry, int folderFd, const std::string& folderShown,
                               const std::u16string& name, BufferedFile& file);

// Closes and removes the outputs of a file that will not be committed.
void DiscardBufferedFile(int folderFd, BufferedFile& file);

// Whether files made without a name can be linked in later (through /proc/self/fd, or
// directly where the system allows it): checked once per process.
bool AnonymousFilesWork();

// Writes `entry` to `path` (UTF-8 file path; its folder must exist).
WriteResult WriteRecoveredFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                               const std::string& path, const WriteOptions& options = {});

// Places the entry's contents in `buffer`, streams one after another (the raw encrypted
// form for an encrypted file), never more than `size` bytes. Sets *written to the bytes
// placed. False on a read failure, with the reason in *error when given.
bool ReadWholeFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, void* buffer,
                   size_t size, size_t* written = nullptr, std::string* error = nullptr);

// The file names a write of `entry` under `name` creates, numbered with `number` (0 for
// none): the name and "name:stream" for each named stream (stream names that clean up
// alike get numbers), or "name.bak" for an encrypted file. Each fits in 255 bytes.
std::vector<std::string> OutputNames(const SNAPSHOT_ENTRY* entry, const std::u16string& name, int number = 0);

// The bytes the entry's data take on disk when written: clusters of its streams that are
// not sparse (whole compression units for compressed streams), capped at each stream's size.
uint64_t BytesToWrite(const UndeleteApi* api, VolumeAccess* volume, const SNAPSHOT_ENTRY* entry);

}  // namespace app
