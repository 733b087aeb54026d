// libFuzzer target over whole volume images: the input is an NTFS or FAT image, held in a
// memory file (memfd) and opened by the engine through /proc/self/fd/N exactly as an image
// file is opened. The engine recognises it, takes a snapshot with rating and free extents
// (answering yes to its questions, so partial tables are used too), and then reads back
// what it found, as recovery and the preview do, at most 64 KiB a stream: every stream of
// every entry through the stream reader in the writer's chunks, its runs walked as the
// writer walks plain streams, each file through the preview's ReadWholeFile and through
// the recovered-file writer into a private folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/recovered_file_writer.h"
#include "engine/interface.h"
#include "engine/snapshot/records.h"
#include "engine/snapshot/runs.h"
#include "engine/snapshot/stream_size.h"

namespace {

// Bytes read back from each stream (and each file).
constexpr uint64_t kBytesPerStream = 64 * 1024;
// Folders entered per image: the tree of a damaged volume may list a folder under
// several parents, and each is entered once.
constexpr size_t kMaxFolders = 10000;

uint32_t AnswerYes(uint32_t kind, const WCHAR*, uint32_t, uint32_t) {
    return kind == PROGRESS_QUESTION ? 1 : 0;
}

void EmptyOutputFolder();

// The folder the writer writes into, made once, emptied after every file and removed at
// exit.
std::string outputPath;
int OutputFolder() {
    static int fd = [] {
        char name[] = "/tmp/undelete-image-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        int dir = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) std::abort();
        outputPath = name;
        std::atexit([] {
            EmptyOutputFolder();
            rmdir(outputPath.c_str());
        });
        return dir;
    }();
    return fd;
}

void EmptyOutputFolder() {
    int fd = dup(OutputFolder());
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) return;
    rewinddir(dir);
    std::vector<std::string> names;
    while (dirent* d = readdir(dir))
        if (std::string(d->d_name) != "." && std::string(d->d_name) != "..") names.push_back(d->d_name);
    for (const std::string& n : names) unlinkat(OutputFolder(), n.c_str(), 0);
    closedir(dir);
}

// The stream through the reader, in the writer's chunks of whole clusters (at most 256
// KiB, into a buffer of exactly that many clusters), as far as the size and the bound go.
void ReadStreamBack(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* s, uint32_t cluster) {
    if (s->size <= 0) return;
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

// The stream's runs as the writer walks a plain stream: real runs read cluster by
// cluster, sparse runs skipped, as far as the size and the bound go.
void WalkRuns(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* s, uint32_t cluster) {
    RunCursor runs(s);
    std::vector<uint8_t> buffer(cluster);
    int64_t clustersLeft =
        std::min<int64_t>(ClustersCovering(s->size, cluster), kBytesPerStream / cluster + 1);
    DataRun run;
    while (clustersLeft > 0 && runs.Next(&run)) {
        const int64_t take = std::min(run.length, clustersLeft);
        for (int64_t i = 0; i < take && !run.sparse; ++i)
            if (!api->ReadClusters(volume, buffer.data(), uint64_t(run.lcn) + uint64_t(i), 1)) break;
        clustersLeft -= take;
    }
}

void ReadEntry(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* e, uint32_t cluster) {
    (void)TotalStreamBytes(e);
    for (ENTRY_STREAM* s = e->streams; s; s = s->next) {
        api->GetFirstCluster(s);
        ReadStreamBack(api, volume, s, cluster);
        WalkRuns(api, volume, s, cluster);
    }
    (void)app::BytesToWrite(api, volume, e);

    std::vector<uint8_t> preview(kBytesPerStream);
    size_t placed = 0;
    app::ReadWholeFile(api, volume, e, preview.data(), preview.size(), &placed);

    app::WriteOptions options;
    uint64_t written = 0;
    options.progress = [&written](uint64_t bytes) { written += bytes; };
    options.stopRequested = [&written] { return written >= kBytesPerStream; };
    app::WriteRecoveredFileAt(api, volume, e, OutputFolder(), "", u"f", options);
    EmptyOutputFolder();
}

void ReadBack(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* root) {
    const uint32_t cluster = api->GetClusterSize(volume);
    if (cluster == 0 || !root) return;
    std::unordered_set<SNAPSHOT_ENTRY*> seen{root};
    std::vector<SNAPSHOT_ENTRY*> folders{root};
    size_t entered = 0;
    while (!folders.empty() && ++entered <= kMaxFolders) {
        SNAPSHOT_ENTRY* dir = folders.back();
        folders.pop_back();
        if (!dir->children || dir->children == CHILDREN_MARK) continue;
        for (int32_t i = 0; i < dir->childCount; ++i) {
            SNAPSHOT_ENTRY* e = dir->children[i].entry;
            if (!e || !seen.insert(e).second) continue;
            if (e->isDirectory)
                folders.push_back(e);
            else
                ReadEntry(api, volume, e, cluster);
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
                ReadBack(api, volume, root);
            if (extents) api->FreeExtentList(extents);
            api->DeleteSnapshot(snapshot);
        }
        api->CloseVolume(volume);
    }
    api->DeleteVolume(volume);
    return 0;
}
