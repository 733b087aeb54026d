/*
 * Reads an entry's streams, in list order, into one byte vector for the preview through the
 * engine's stream reader. Each read fills a scratch chunk of whole clusters, and only the bytes
 * still needed are copied from it. A failed return keeps the bytes already read but leaves ok
 * false.
 */
#include "core/preview_read.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "core/engine_status.h"
#include "core/recovered_file_writer.h"
#include "core/shown_file.h"

namespace app {

PreviewRead ReadForPreview(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                           size_t maxBytes, const std::atomic<bool>* cancel) {
    PreviewRead result;
    if (!api || !volume || !entry) {
        result.error = "nothing to read";
        return result;
    }
    // An encrypted entry succeeds with an empty buffer.
    if (IsEncrypted(entry)) {
        result.ok = true;
        return result;
    }
    const uint32_t clusterSize = api->GetClusterSize(volume);
    if (clusterSize == 0) {
        result.error = "the volume is not open";
        return result;
    }
    // Whole clusters of at most 256 KiB a chunk (one cluster when clusters are larger).
    const uint32_t clusters = std::max<uint32_t>(1, kRecoveryBufferBytes / clusterSize);
    const size_t chunkBytes = size_t(clusters) * clusterSize;
    // With nothrow, a failed allocation becomes an error result instead of an exception.
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkBytes]);
    if (!chunk) {
        result.error = "out of memory";
        return result;
    }
    // Room for the sizes the streams claim (their sum held, not wrapped), never beyond
    // maxBytes; the buffer holds only what was read.
    uint64_t claimed = 0;
    for (const ENTRY_STREAM* s = entry->streams; s; s = s->next) {
        const uint64_t size = s->size > 0 ? uint64_t(s->size) : 0;
        claimed = size > UINT64_MAX - claimed ? UINT64_MAX : claimed + size;
    }
    result.bytes.reserve(size_t(std::min<uint64_t>(claimed, maxBytes)));
    for (ENTRY_STREAM* s = entry->streams; s && result.bytes.size() < maxBytes; s = s->next) {
        // Streams with a size of 0 or less are never opened.
        if (s->size <= 0) continue;
        StreamReader* reader = api->OpenStream(volume, s);
        if (!reader) {
            result.error = "cannot read the stream: " + LastEngineStatusText(api);
            return result;
        }
        uint64_t bytesLeft = uint64_t(s->size);
        bool failed = false;
        while (bytesLeft > 0 && result.bytes.size() < maxBytes) {
            if (cancel && cancel->load()) {
                result.cancelled = true;
                failed = true;
                result.error = "cancelled";
                break;
            }
            const uint64_t room = maxBytes - result.bytes.size();
            const uint64_t want = std::min(bytesLeft, room);
            // Here want is at least 1, so k is the number of clusters that covers it, capped at
            // the chunk. With 4096-byte clusters and want 10000, (9999 / 4096) + 1 = 3 clusters
            // are read.
            const uint32_t k = uint32_t(std::min<uint64_t>((want - 1) / clusterSize + 1, clusters));
            if (!api->ReadStream(reader, chunk.get(), k)) {
                result.error = "cannot read the stream: " + LastEngineStatusText(api);
                failed = true;
                break;
            }
            // Only n bytes are kept, which drops the slack past the stream's size or past
            // maxBytes. In the example above, 10000 of the 12288 bytes read are kept.
            const size_t n = size_t(std::min<uint64_t>(uint64_t(k) * clusterSize, want));
            result.bytes.insert(result.bytes.end(), chunk.get(), chunk.get() + n);
            bytesLeft -= n;
        }
        // The reader is closed after success, cancel and read failure alike, before any return.
        api->CloseStream(reader);
        if (failed) return result;
    }
    // Reaching maxBytes also ends here with ok true; the bytes are then only the start of the
    // file.
    result.ok = true;
    return result;
}

}  // namespace app
