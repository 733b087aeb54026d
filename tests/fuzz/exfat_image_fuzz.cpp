// libFuzzer target over whole exFAT images: the input, held in a memory file (memfd), is
// opened by the engine as an image file; when it is recognised as exFAT, a snapshot is taken
// with live files, rating and free extents, and every stream of every entry is read back
// through the stream reader, at most 64 KiB a stream, in the writer's chunks.
#include <cstddef>
#include <cstdint>

#include "engine/interface.h"
#include "engine/volume.h"
#include "tests/fuzz/image_read_back.h"

namespace {

uint32_t AnswerNo(uint32_t, const WCHAR*, uint32_t, uint32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WithSnapshot(
        data, size, SNAP_APPLICATION_OPTIONS | SNAP_LIVE_FILES | SNAP_FREE_EXTENTS, AnswerNo,
        [](VolumeAccess* volume) { return volume->kind == FS_EXFAT; },
        [](const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* root) {
            const uint32_t cluster = api->GetClusterSize(volume);
            fuzz::ForEachFile(root, [&](SNAPSHOT_ENTRY* e) {
                for (ENTRY_STREAM* s = e->streams; s; s = s->next)
                    fuzz::ReadStreamBack(api, volume, s, cluster);
            });
        });
    return 0;
}
