// exFAT timestamps: a DOS date and time, a 10-millisecond part (creation and modification
// only) and the offset from UTC in quarter hours that the writer recorded. Without a
// recorded offset the time is local, as on FAT.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The timestamp as a FILETIME in UTC; a zero FILETIME when the date is not valid.
FILETIME ExFatTimeToFileTime(uint32_t timestamp, uint8_t tenMs, uint8_t utcOffset);
