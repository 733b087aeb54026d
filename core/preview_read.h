// The preview's whole-file read: the streams of an entry one after another into a buffer of
// a given size, through the engine's stream reader. It stops when the buffer is full (a
// stream that claims more than its data can give never makes it read on), when a read
// fails and when it is cancelled. An encrypted entry is not read (its size counts as 0).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface.h"

namespace app {

struct PreviewRead {
    bool ok = false;
    bool cancelled = false;
    std::vector<uint8_t> bytes;  // what was read (fewer bytes than asked when a stream ended)
    std::string error;           // why not ok
};

// Reads at most `maxBytes` of `entry`. `cancel` is polled between chunks.
PreviewRead ReadForPreview(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                           size_t maxBytes, const std::atomic<bool>* cancel = nullptr);

}  // namespace app
