#include "engine/snapshot/stream_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/snapshot/lznt1.h"
#include "engine/status.h"
#include "engine/volume.h"
#include "platform/last_error.h"

namespace {

// Largest compression unit the reader accepts: NTFS uses 16 clusters of at most 4 KiB; a
// damaged attribute may not make every reader hold two buffers of many megabytes.
constexpr uint64_t kMaxUnitBytes = 1024u * 1024;

// Cluster arithmetic on damaged run lists may leave the 64-bit range; wrap instead of
// overflowing, the read of such a cluster then fails.
int64_t WrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

// Bytes of the compression unit of a stream whose first extent is `first`; 0 when the
// reader cannot hold it.
uint64_t UnitBytes(const STREAM_EXTENT* first, uint32_t bytesPerCluster) {
    const uint32_t log2Unit = first->compressionUnit;
    const uint64_t bytes = log2Unit < 32 ? (uint64_t(1) << log2Unit) * bytesPerCluster : 0;
    return bytes > kMaxUnitBytes ? 0 : bytes;
}

int32_t Fail(DWORD code) {
    platform::SetLastError(code);
    return 0;
}

// Makes the next run current; 0 (with the reason as the last system error) where the
// runs end or break.
int32_t TakeRun(StreamReader& r) {
    if (!r.runs.Next(&r.run)) return Fail(r.runs.Error());
    r.runClustersLeft = r.run.length;
    if (!r.run.sparse) r.position = r.run.lcn;
    return 1;
}

// Delivers the next `k` clusters of the current run (at most what it has left) into
// `out`: zeros for a sparse run, else the clusters read from the volume. The one place
// where a run's clusters are read.
int32_t ReadRunClusters(StreamReader& r, uint8_t* out, uint32_t k) {
    if (r.run.sparse) {
        std::memset(out, 0, size_t(k) * r.volume->GetClusterSize());
    } else {
        if (!r.volume->ReadClusters(out, uint64_t(r.position), k)) return 0;
        r.position = WrapAdd(r.position, k);
    }
    r.runClustersLeft -= k;
    return 1;
}

// Plain reading: each run piece straight into the caller's buffer. Returns the clusters
// delivered, fewer than wanted when the runs go on in a compressed extent (read in units
// from there), or -1 on failure.
int64_t ReadPlain(StreamReader& r, uint8_t* out, uint32_t wanted) {
    const size_t clusterBytes = r.volume->GetClusterSize();
    uint32_t done = 0;
    while (done < wanted) {
        if (r.runClustersLeft == 0) {
            if (!TakeRun(r)) return -1;
            if (r.runs.Extent()->flags & EXTENT_COMPRESSED) break;
            continue;  // a run of length 0 takes the next one
        }
        const uint32_t k =
            r.runClustersLeft < int64_t(wanted - done) ? uint32_t(r.runClustersLeft) : wanted - done;
        if (!ReadRunClusters(r, out, k)) return -1;
        out += k * clusterBytes;
        done += k;
    }
    return done;
}

// Reads the next compression unit into the unit buffer and decodes it when it is
// compressed; the unit's clusters are then ready to hand out.
int32_t FillUnit(StreamReader& r) {
    const size_t clusterBytes = r.volume->GetClusterSize();
    bool whole = true;
    uint32_t rawBytes = 0;
    int32_t filled = 0;
    while (filled < r.unitClusters) {
        if (r.runClustersLeft == 0) {
            if (!TakeRun(r)) return 0;
            continue;
        }
        const int64_t room = r.unitClusters - filled;
        const int32_t g = int32_t(r.runClustersLeft < room ? r.runClustersLeft : room);
        if (!ReadRunClusters(r, r.unitBuffer + size_t(filled) * clusterBytes, uint32_t(g))) return 0;
        if (!r.run.sparse) rawBytes += uint32_t(size_t(g) * clusterBytes);
        filled += g;
        if (r.run.sparse && (filled < r.unitClusters || g == r.unitClusters)) whole = false;
    }
    // Real clusters first and a sparse run completing the unit: the unit is compressed.
    // A unit whose chunks do not decode is handed out as read.
    r.outputPointer = r.unitBuffer;
    if (r.run.sparse && whole &&
        Lznt1DecompressUnit(r.unitBuffer, rawBytes, r.decodedBuffer, uint32_t(r.unitBytes)))
        r.outputPointer = r.decodedBuffer;
    r.unitClustersReady = r.unitClusters;
    return 1;
}

// Resident data; its size is the length of the value (the snapshot keeps the two equal).
// Without a volume the whole value is copied, every time. With one, the value is read as
// the stream's clusters: each call delivers the next `count` clusters, the part of the
// value they cover and zeros after its end, so a value longer than the caller's buffer is
// handed out piece by piece instead of past the buffer's end.
int32_t ReadResident(StreamReader& r, uint8_t* out, uint32_t count) {
    const uint64_t length = r.stream->size > 0 ? uint64_t(r.stream->size) : 0;
    if (!r.volume) {
        if (length) std::memcpy(out, r.stream->residentData, size_t(length));
        return 1;
    }
    const uint64_t clusterBytes = r.volume->GetClusterSize();
    if (clusterBytes == 0) return Fail(ERROR_INVALID_HANDLE_CODE);
    const uint64_t wanted = uint64_t(count) * clusterBytes;
    const uint64_t clustersInValue = (length + clusterBytes - 1) / clusterBytes;
    const uint64_t at = uint64_t(r.position) < clustersInValue ? uint64_t(r.position) * clusterBytes : length;
    const uint64_t copy = length - at < wanted ? length - at : wanted;
    if (copy) std::memcpy(out, r.stream->residentData + at, size_t(copy));
    std::memset(out + copy, 0, size_t(wanted - copy));
    r.position = WrapAdd(r.position, count);
    return 1;
}

}  // namespace

int32_t StreamReader::Open(VolumeAccess* vol, ENTRY_STREAM* s) {
    Release();
    volume = vol;
    stream = s;
    runs.Reset(s);
    run = DataRun{};
    runClustersLeft = position = 0;
    unitClusters = unitBytes = 0;
    const STREAM_EXTENT* first = s && !s->residentData ? s->extents : nullptr;
    if (!first || !volume || !(first->flags & EXTENT_COMPRESSED)) return 1;

    const uint64_t bytes = UnitBytes(first, volume->GetClusterSize());
    if (bytes == 0) return SetStatus(STATUS_NO_MEMORY);
    unitClusters = int32_t(uint32_t(1) << first->compressionUnit);
    unitBytes = int32_t(bytes);
    unitBuffer = static_cast<uint8_t*>(std::malloc(bytes));
    decodedBuffer = static_cast<uint8_t*>(std::malloc(bytes));
    if (!unitBuffer || !decodedBuffer) {
        Release();
        return SetStatus(STATUS_NO_MEMORY);
    }
    return 1;
}

void StreamReader::Release() {
    std::free(unitBuffer);
    std::free(decodedBuffer);
    unitBuffer = decodedBuffer = nullptr;
    outputPointer = nullptr;
    unitClustersReady = 0;
}

int32_t StreamReader::NextRun(int64_t* length, int64_t* delta) {
    DataRun next;
    if (!runs.Next(&next)) return Fail(runs.Error());
    *length = next.length;
    *delta = runs.Delta();
    return 1;
}

int32_t StreamReader::Read(void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    if (stream && stream->residentData) return ReadResident(*this, out, count);
    if (!stream || !stream->extents) return 0;
    if (!volume) return Fail(ERROR_INVALID_HANDLE_CODE);
    const uint32_t clusterBytes = volume->GetClusterSize();
    uint32_t wanted = count;
    while (wanted) {
        if (unitClustersReady > 0) {
            // Clusters left over from the unit decoded last.
            const uint32_t k = uint32_t(unitClustersReady) < wanted ? uint32_t(unitClustersReady) : wanted;
            std::memcpy(out, outputPointer, size_t(k) * clusterBytes);
            outputPointer += size_t(k) * clusterBytes;
            out += size_t(k) * clusterBytes;
            unitClustersReady -= int32_t(k);
            wanted -= k;
            continue;
        }
        // Plain or compressed as the extent being decoded says.
        const STREAM_EXTENT* extent = runs.Extent();
        if (!extent || !(extent->flags & EXTENT_COMPRESSED)) {
            const int64_t k = ReadPlain(*this, out, wanted);
            if (k < 0) return 0;
            out += size_t(k) * clusterBytes;
            wanted -= uint32_t(k);
            continue;
        }
        // A compressed extent needs the unit buffers, which only a stream that starts
        // compressed has.
        if (!unitBuffer) return Fail(ERROR_INVALID_PARAMETER_CODE);
        if (!FillUnit(*this)) return 0;
    }
    return 1;
}

bool CompressionReadable(const ENTRY_STREAM* stream, uint32_t bytesPerCluster) {
    const STREAM_EXTENT* first = stream && !stream->residentData ? stream->extents : nullptr;
    if (!first) return true;
    if (first->flags & EXTENT_COMPRESSED) return UnitBytes(first, bytesPerCluster) != 0;
    for (const STREAM_EXTENT* e = first->next; e; e = e->next)
        if (e->flags & EXTENT_COMPRESSED) return false;
    return true;
}

StreamReader* OpenStream(VolumeAccess* volume, ENTRY_STREAM* stream) {
    auto* reader = new (std::nothrow) StreamReader();
    if (!reader) {
        SetStatus(STATUS_NO_MEMORY);
        return nullptr;
    }
    if (!reader->Open(volume, stream)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

int32_t ReadStream(StreamReader* reader, void* buffer, uint32_t count) {
    return reader ? reader->Read(buffer, count) : 0;
}

void CloseStream(StreamReader* reader) {
    if (!reader) return;
    reader->Release();
    delete reader;
}

int64_t GetFirstCluster(ENTRY_STREAM* stream) {
    if (!stream || stream->residentData || !stream->extents) return -1;
    RunCursor runs(stream);
    DataRun run;
    while (runs.Next(&run))
        if (!run.sparse) return run.lcn;
    return -1;
}
