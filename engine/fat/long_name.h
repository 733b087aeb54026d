// Long (VFAT) names: gathering the UTF-16 units of the long-name entries that stand before
// a short entry and belong to it by checksum.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

inline constexpr size_t kMaxLongNameEntries = 63;
inline constexpr size_t kMaxLongNameUnits = kMaxLongNameEntries * 13;

// The long name of the short entry at byte offset `position` of data (out holds at least
// kMaxLongNameUnits + 1 units); its length, 0 when it has none. Never reads before data.
//
// A live entry's long-name entries must carry its checksum and number themselves 1, 2, ...
// up to the one marked last. A deleted entry has lost the first byte of its short name, so
// its checksum cannot be recomputed; the checksum is a bijection of that byte, so the one
// byte that makes the long-name entries' checksum match is solved for and stored in
// *firstByte. The entries are accepted only when they look like one deleted name: the same
// checksum and sane fields in each, a part count that fits the name's length, padding after
// its end, and a solved byte that is a valid short-name character (and the long name's first
// letter, upper-cased, when that is an ASCII letter or digit). Otherwise 0 is returned and
// *firstByte is 0: the first letter stays unknown.
size_t GatherLongName(const uint8_t* data, size_t position, WCHAR* out, uint8_t* firstByte);
