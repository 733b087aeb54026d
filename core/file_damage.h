// Which bytes of a file lay on parts of the volume that could not be read. A failing disk
// gives up single sectors; the reads give zeros there and the volume keeps the list (see
// platform/device_file.h). Mapped through each stream's runs, that list says which of the
// file's bytes are lost: a recovered file is then reported as damaged with its lost byte
// ranges, and a deleted file on known unreadable sectors is rated Poor, never Excellent or
// Good. A compressed stream loses each compression unit it touches whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/interface.h"
#include "platform/unreadable_ranges.h"

namespace app {

struct StreamDamage {
    const ENTRY_STREAM* stream = nullptr;
    std::vector<platform::ByteRange> lost;  // byte ranges of the stream, in order, merged
};

struct FileDamage {
    std::vector<StreamDamage> streams;  // only the streams that lost bytes
    uint64_t lostBytes = 0;
    bool Any() const { return lostBytes > 0; }
};

// The parts of `entry`'s streams that lie on unreadable parts of `volume` known so far.
FileDamage FindFileDamage(const VolumeAccess* volume, const SNAPSHOT_ENTRY* entry);

// "bytes 8192-8703" or "bytes 0-511, 8192-8703 of stream alt, ..." (first to last byte),
// at most `limit` ranges and then "and N more".
std::string LostRangesText(const FileDamage& damage, size_t limit = 8);

// Rates every deleted file below `root` whose data touch known unreadable parts as Poor
// (a file rated None, or left unrated, stays so). Returns the files so marked; adds their lost
// bytes to *lostBytes when given.
int64_t RateDamagedFiles(const VolumeAccess* volume, SNAPSHOT_ENTRY* root, uint64_t* lostBytes = nullptr);

}  // namespace app
