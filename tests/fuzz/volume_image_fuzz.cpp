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
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/recovered_file_writer.h"
#include "engine/interface.h"
#include "engine/snapshot/records.h"
#include "engine/snapshot/runs.h"
#include "engine/snapshot/stream_size.h"
#include "tests/fuzz/image_read_back.h"

namespace {

using fuzz::kBytesPerStream;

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
        fuzz::ReadStreamBack(api, volume, s, cluster);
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
    if (cluster == 0) return;
    fuzz::ForEachFile(root, [&](SNAPSHOT_ENTRY* e) { ReadEntry(api, volume, e, cluster); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WithSnapshot(
        data, size, SNAP_APPLICATION_OPTIONS | SNAP_FREE_EXTENTS, AnswerYes,
        [](VolumeAccess*) { return true; }, ReadBack);
    return 0;
}
