// What the whole-image fuzz targets share: the input held in a memory file (memfd) that the
// engine opens through /proc/self/fd/N exactly as an image file, the snapshot taken of it,
// every file of its tree visited once, and a stream read back through the stream reader in
// the writer's chunks.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/recovered_file_writer.h"
#include "core/snapshot_files.h"
#include "engine/interface.h"
#include "engine/snapshot/records.h"
#include "engine/snapshot/stream_size.h"

namespace fuzz {

// Bytes read back from each stream (and each file).
inline constexpr uint64_t kBytesPerStream = 64 * 1024;
// Folders entered per image: the tree of a damaged volume may list a folder under several
// parents, and each is entered once.
inline constexpr size_t kMaxFolders = 10000;

// The path of the process's one memory file, now holding `data`; empty when it cannot be
// written.
inline std::u16string ImageInMemory(const uint8_t* data, size_t size) {
    static int fd = memfd_create("image", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return std::u16string(path.begin(), path.end());
}

// The engine's table, set up once per process; null when it is not available.
inline const UndeleteApi* Engine() {
    static const UndeleteApi* api = [] {
        InitializeEngine(nullptr);
        return GetEngineApi();
    }();
    return api;
}

// Opens `data` (at least a sector) as an image; when accept(volume) agrees, takes a snapshot
// with `options`, the engine's questions answered by `answer`, and hands a successful
// snapshot's root to use(api, volume, root). Every record is released afterwards.
template <typename Accept, typename Use>
void WithSnapshot(const uint8_t* data, size_t size, uint32_t options, ProgressCallback answer, Accept accept,
                  Use use) {
    const UndeleteApi* api = Engine();
    if (!api || size < 512) return;
    const std::u16string path = ImageInMemory(data, size);
    if (path.empty()) return;
    VolumeAccess* volume = api->CreateVolume();
    if (!volume) return;
    if (api->OpenVolume(volume, path.c_str())) {
        if (CSnapshot* snapshot = accept(volume) ? api->CreateSnapshot(volume) : nullptr) {
            SNAPSHOT_ENTRY* root = nullptr;
            ExtentList* extents = nullptr;
            if (api->TakeSnapshot(snapshot, options, &root, answer, 0, &extents)) use(api, volume, root);
            if (extents) api->FreeExtentList(extents);
            api->DeleteSnapshot(snapshot);
        }
        api->CloseVolume(volume);
    }
    api->DeleteVolume(volume);
}

// Calls file(entry) once for every file below root, entering at most kMaxFolders folders.
template <typename File>
void ForEachFile(SNAPSHOT_ENTRY* root, File file) {
    app::ForEachFileOnce(root, file, kMaxFolders);
}

// The stream through the reader, in the writer's chunks of whole clusters (at most 256 KiB,
// into a buffer of exactly that many clusters), as far as the size and kBytesPerStream go.
inline void ReadStreamBack(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* s, uint32_t cluster) {
    if (s->size <= 0 || cluster == 0) return;
    StreamReader* reader = api->OpenStream(volume, s);
    if (!reader) return;
    const uint32_t chunk = std::max<uint32_t>(1, app::kRecoveryBufferBytes / cluster);
    uint64_t clustersLeft = uint64_t(ClustersCovering(s->size, cluster));
    uint64_t bytesLeft = std::min<uint64_t>(uint64_t(s->size), kBytesPerStream);
    std::vector<uint8_t> buffer;
    while (bytesLeft > 0 && clustersLeft > 0) {
        const uint32_t k = uint32_t(std::min<uint64_t>(clustersLeft, chunk));
        buffer.assign(size_t(k) * cluster, 0);
        if (!api->ReadStream(reader, buffer.data(), k)) break;
        clustersLeft -= k;
        bytesLeft -= std::min<uint64_t>(uint64_t(k) * cluster, bytesLeft);
    }
    api->CloseStream(reader);
}

}  // namespace fuzz
