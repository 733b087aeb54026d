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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "engine/interface.h"

namespace app {

inline constexpr uint32_t kRecoveryBufferBytes = 0x40000;  // 256 KiB
inline constexpr uint32_t kEncryptedPieceBytes = 5000;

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
WriteResult WriteRecoveredFileAt(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, int folderFd,
                                 const std::string& folderShown, const std::u16string& name,
                                 const WriteOptions& options = {});

// Writes `entry` to `path` (UTF-8 file path; its folder must exist).
WriteResult WriteRecoveredFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                               const std::string& path, const WriteOptions& options = {});

// Places the entry's contents in `buffer`, streams one after another (the raw encrypted
// form for an encrypted file), never more than `size` bytes. Sets *written to the bytes
// placed. False on a read failure, with the reason in *error when given.
bool ReadWholeFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, void* buffer, size_t size,
                   size_t* written = nullptr, std::string* error = nullptr);

// The file names a write of `entry` under `name` creates, numbered with `number` (0 for
// none): the name and "name:stream" for each named stream (stream names that clean up
// alike get numbers), or "name.bak" for an encrypted file. Each fits in 255 bytes.
std::vector<std::string> OutputNames(const SNAPSHOT_ENTRY* entry, const std::u16string& name, int number = 0);

// The bytes the entry's data take on disk when written: clusters of its streams that are
// not sparse (whole compression units for compressed streams), capped at each stream's size.
uint64_t BytesToWrite(const UndeleteApi* api, VolumeAccess* volume, const SNAPSHOT_ENTRY* entry);

}  // namespace app
