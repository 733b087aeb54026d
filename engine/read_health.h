// What a front end may ask about the parts of an opened volume that could not be read:
// the merged list of unreadable byte ranges found so far (and those a ddrescue map named),
// and whether a run of clusters touches one of them.
#pragma once
#include <cstdint>
#include "platform/unreadable_ranges.h"

class VolumeAccess;

// The volume's unreadable ranges (byte offsets from the volume's start); null when the
// volume is not open.
const platform::UnreadableRanges* UnreadableRangesOf(const VolumeAccess* volume);

// Bytes per cluster of the open volume; 0 when it reads no clusters.
uint64_t ClusterBytes(const VolumeAccess* volume);

// Byte offset of a cluster from the volume's start (FAT clusters count from 2); false when
// it is outside the 64-bit range or the volume reads no clusters.
bool ClusterByteOffset(const VolumeAccess* volume, uint64_t cluster, uint64_t& offset);

// Unreadable bytes within `count` clusters from `firstCluster`.
uint64_t UnreadableBytesInClusters(const VolumeAccess* volume, uint64_t firstCluster, uint64_t count);
