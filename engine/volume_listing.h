// Building the volume listing: one VolumeDetails per fixed or removable volume, in the
// order the system enumerates them, filled from the platform's volume queries. A floppy
// drive is listed without being read.
#pragma once
#include <cstdint>
#include "engine/arrays.h"
#include "engine/enumeration.h"

using VolumeListing = TDirectArray<VolumeDetails>;

inline constexpr int32_t kVolumeListingInitial = 5;
inline constexpr int32_t kVolumeListingGrowth = 5;

// Appends the machine's volumes to `listing` in system order. Returns 0, 8 when the
// listing cannot grow (the records so far stay), or the system error code with
// which reading the device list failed.
uint32_t BuildVolumeListing(const ListingSources& sources, VolumeListing& listing);
