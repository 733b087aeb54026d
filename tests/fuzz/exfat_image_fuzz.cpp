// libFuzzer target over whole exFAT images: the input, held in a memory file (memfd), is
// opened by the engine as an image file; when it is recognised as exFAT, a snapshot is taken
// with live files, rating and free extents, and every stream of every entry is read back
// through the stream reader, at most 64 KiB a stream, in the writer's chunks.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/interface.h"
#include "engine/snapshot/stream_reader.h"
#include "engine/volume.h"

namespace {

constexpr uint64_t kBytesPerStream = 64 * 1024;
constexpr uint32_t kChunkBytes = 256 * 1024;
constexpr size_t kMaxFolders = 10000;

uint32_t AnswerNo(uint32_t, const WCHAR*, uint32_t, uint32_t) { return 0; }

void ReadStreamBack(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* s, uint32_t cluster) {
    if (s->size <= 0) return;
    StreamReader* reader = api->OpenStream(volume, s);
    if (!reader) return;
    const uint32_t chunk = std::max<uint32_t>(1, kChunkBytes / cluster);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const UndeleteApi* api = [] {
        InitializeEngine(nullptr);
        return GetEngineApi();
    }();
    static int fd = memfd_create("exfat", MFD_CLOEXEC);
    if (!api || fd < 0 || size < 512) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const std::u16string wide(path.begin(), path.end());

    VolumeAccess* volume = api->CreateVolume();
    if (!volume) return 0;
    if (api->OpenVolume(volume, wide.c_str())) {
        CSnapshot* snapshot = volume->kind == FS_EXFAT ? api->CreateSnapshot(volume) : nullptr;
        SNAPSHOT_ENTRY* root = nullptr;
        ExtentList* extents = nullptr;
        if (snapshot &&
            api->TakeSnapshot(snapshot, SNAP_APPLICATION_OPTIONS | SNAP_LIVE_FILES | SNAP_FREE_EXTENTS, &root,
                              AnswerNo, 0, &extents) &&
            root) {
            const uint32_t cluster = api->GetClusterSize(volume);
            std::unordered_set<SNAPSHOT_ENTRY*> seen{root};
            std::vector<SNAPSHOT_ENTRY*> folders{root};
            for (size_t entered = 0; !folders.empty() && entered < kMaxFolders; ++entered) {
                SNAPSHOT_ENTRY* dir = folders.back();
                folders.pop_back();
                if (!dir->children || dir->children == CHILDREN_MARK) continue;
                for (int32_t i = 0; i < dir->childCount; ++i) {
                    SNAPSHOT_ENTRY* e = dir->children[i].entry;
                    if (!e || !seen.insert(e).second) continue;
                    if (e->isDirectory)
                        folders.push_back(e);
                    else
                        for (ENTRY_STREAM* s = e->streams; s; s = s->next)
                            ReadStreamBack(api, volume, s, cluster);
                }
            }
        }
        if (extents) api->FreeExtentList(extents);
        if (snapshot) api->DeleteSnapshot(snapshot);
        api->CloseVolume(volume);
    }
    api->DeleteVolume(volume);
    return 0;
}
