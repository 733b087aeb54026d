// StreamReader: delivers the contents of one stream cluster by cluster, walking its runs
// (engine/snapshot/runs.h): resident data, plain runs, sparse runs (zeros) and
// LZNT1-compressed units. It never hands out more than the caller asked for, never copies
// more than a resident value holds, and fails where the runs end before the clusters asked.
#pragma once
#include <cstdint>
#include "engine/snapshot/records.h"
#include "engine/snapshot/runs.h"
#include "engine/snapshot/stream_size.h"

class VolumeAccess;

class StreamReader {
public:
    VolumeAccess* volume = nullptr;  // null for a reader that only walks the run list
    ENTRY_STREAM* stream = nullptr;
    RunCursor runs;                 // the stream's runs, decoded as the reader goes
    DataRun run{};                  // the current run
    int64_t runClustersLeft = 0;    // clusters of the current run not yet delivered
    int64_t position = 0;           // next cluster: of the volume in a real run, of the value when resident
    uint8_t* unitBuffer = nullptr;  // compressed streams: one unit as read (owned)
    uint8_t* decodedBuffer = nullptr;  // compressed streams: the unit decompressed (owned)
    const uint8_t* outputPointer = nullptr;
    int32_t unitClustersReady = 0;
    int32_t unitClusters = 0;
    int32_t unitBytes = 0;

    StreamReader() = default;
    ~StreamReader() { Release(); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    int32_t Open(VolumeAccess* vol, ENTRY_STREAM* s);
    // The next `count` clusters into `buffer`, which holds count x cluster size bytes. A
    // resident stream read without a volume copies its whole value (its size in bytes).
    int32_t Read(void* buffer, uint32_t count);
    // The next run's length and cluster delta as stored (0 for a sparse run).
    int32_t NextRun(int64_t* length, int64_t* delta);
    int32_t HasRunClusters(int64_t n) const { return runClustersLeft >= n ? 1 : 0; }
    // The extent whose run list is being decoded; null for a resident or empty stream.
    const STREAM_EXTENT* CurrentExtent() const { return runs.Extent(); }
    void Release();
};

// Whether a reader with a volume of this cluster size can hand out the stream's clusters
// as far as its compression goes: not when its first extent is compressed with a unit the
// reader refuses, nor when a later extent is compressed and the first is not. The rating
// counts the data of such a stream as lost, as reading it fails.
bool CompressionReadable(const ENTRY_STREAM* stream, uint32_t bytesPerCluster);

// Entry points.
StreamReader* OpenStream(VolumeAccess* volume, ENTRY_STREAM* stream);
int32_t ReadStream(StreamReader* reader, void* buffer, uint32_t count);
void CloseStream(StreamReader* reader);
int64_t GetFirstCluster(ENTRY_STREAM* stream);
