#include "engine/read_health.h"

#include "engine/volume.h"

const platform::UnreadableRanges* UnreadableRangesOf(const VolumeAccess* volume) {
    return volume && volume->device ? &volume->device->Unreadable() : nullptr;
}

uint64_t ClusterBytes(const VolumeAccess* volume) {
    return volume && volume->device ? volume->bytesPerCluster : 0;
}

bool ClusterByteOffset(const VolumeAccess* volume, uint64_t cluster, uint64_t& offset) {
    if (!volume || volume->bytesPerCluster == 0) return false;
    const uint64_t clusterBytes = volume->bytesPerCluster;
    if (volume->kind == FS_NTFS) {
        if (cluster > UINT64_MAX / clusterBytes) return false;
        offset = cluster * clusterBytes;
        return true;
    }
    if (cluster < 2 || cluster - 2 > (UINT64_MAX - uint64_t(volume->firstDataSector) * 4096) / clusterBytes)
        return false;
    offset = (cluster - 2) * clusterBytes + uint64_t(volume->firstDataSector) * volume->BytesPerSector();
    return true;
}

uint64_t UnreadableBytesInClusters(const VolumeAccess* volume, uint64_t firstCluster, uint64_t count) {
    const platform::UnreadableRanges* ranges = UnreadableRangesOf(volume);
    uint64_t offset = 0;
    if (!ranges || !ranges->Any() || count == 0 || !ClusterByteOffset(volume, firstCluster, offset)) return 0;
    const uint64_t clusterBytes = volume->bytesPerCluster;
    const uint64_t length = count > UINT64_MAX / clusterBytes ? UINT64_MAX : count * clusterBytes;
    uint64_t total = 0;
    for (const platform::ByteRange& r : ranges->Within(offset, length)) total += r.Length();
    return total;
}
