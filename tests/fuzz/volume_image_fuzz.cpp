// libFuzzer target over whole volume images: the input is an NTFS or FAT image, held in a
// memory file (memfd) and opened by the engine through /proc/self/fd/N exactly as an image
// file is opened. The engine recognises it, takes a snapshot with rating and free extents
// (answering yes to its questions, so partial tables are used too), and the first clusters
// of every deleted file's streams are read back before everything is released.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface.h"
#include "engine/snapshot/records.h"

namespace {

// Clusters read from each stream: enough to go through a few runs and compression units.
constexpr uint32_t kClustersPerStream = 40;
// Streams read per image, so one image with many files does not run long.
constexpr int kMaxStreams = 64;

uint32_t AnswerYes(uint32_t kind, const WCHAR*, uint32_t, uint32_t) { return kind == PROGRESS_QUESTION ? 1 : 0; }

void ReadStreams(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* root) {
    const uint32_t cluster = api->GetClusterSize(volume);
    if (cluster == 0 || !root) return;
    std::vector<uint8_t> buffer;
    std::vector<SNAPSHOT_ENTRY*> folders{root};
    int streams = 0;
    size_t visited = 0;
    // The tree of a damaged volume may list a folder under several parents: the walk is
    // bounded by a number of folders instead of a set of those seen.
    while (!folders.empty() && streams < kMaxStreams && ++visited < 10000) {
        SNAPSHOT_ENTRY* dir = folders.back();
        folders.pop_back();
        if (!dir->children || dir->children == CHILDREN_MARK) continue;
        for (int32_t i = 0; i < dir->childCount && streams < kMaxStreams; ++i) {
            SNAPSHOT_ENTRY* e = dir->children[i].entry;
            if (!e) continue;
            if (e->isDirectory) {
                folders.push_back(e);
                continue;
            }
            for (ENTRY_STREAM* s = e->streams; s && streams < kMaxStreams; s = s->next, ++streams) {
                api->GetFirstCluster(s);
                // A resident stream is copied whole: the buffer holds it.
                size_t need = size_t(cluster) * kClustersPerStream;
                if (s->residentData && s->size > 0 && size_t(s->size) > need) need = size_t(s->size);
                buffer.resize(need);
                StreamReader* reader = api->OpenStream(volume, s);
                if (!reader) continue;
                for (uint32_t done = 0; done < kClustersPerStream; done += 8)
                    if (!api->ReadStream(reader, buffer.data(), 8)) break;
                api->CloseStream(reader);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const UndeleteApi* api = [] {
        InitializeEngine(nullptr);
        return GetEngineApi();
    }();
    static int fd = memfd_create("volume", MFD_CLOEXEC);
    if (!api || fd < 0 || size < 512) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::u16string wide(path.begin(), path.end());

    VolumeAccess* volume = api->CreateVolume();
    if (!volume) return 0;
    if (api->OpenVolume(volume, wide.c_str())) {
        if (CSnapshot* snapshot = api->CreateSnapshot(volume)) {
            SNAPSHOT_ENTRY* root = nullptr;
            ExtentList* extents = nullptr;
            if (api->TakeSnapshot(snapshot, SNAP_APPLICATION_OPTIONS | SNAP_FREE_EXTENTS, &root, AnswerYes, 0,
                                  &extents))
                ReadStreams(api, volume, root);
            if (extents) api->FreeExtentList(extents);
            api->DeleteSnapshot(snapshot);
        }
        api->CloseVolume(volume);
    }
    api->DeleteVolume(volume);
    return 0;
}
