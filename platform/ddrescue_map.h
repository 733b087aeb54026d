// GNU ddrescue's map file: which areas of a rescued image hold the disk's data. A copy of
// a dying disk made with ddrescue has zeros where the disk gave nothing; the map says
// where, and every area it does not mark as rescued ("+") is taken as unreadable.
//
// Format: comment lines start with '#'; the first other line is the current position
// ("POS STATUS [PASS]"); every further line is "POS SIZE STATUS" with STATUS one of
// '?' (not tried), '*' (not trimmed), '/' (not scraped), '-' (bad sector), '+' (rescued).
// Numbers are hexadecimal with "0x" or decimal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/unreadable_ranges.h"

namespace platform {

// The areas of `text` not marked rescued, merged and in order. False with `error` (naming
// the line) when the text is not a ddrescue map.
bool ParseDdrescueMap(const std::string& text, std::vector<ByteRange>& unreadable, std::string& error);

// Reads and parses the map file at `path`; false with `error` when it cannot be read or parsed.
bool ReadDdrescueMap(const std::string& path, std::vector<ByteRange>& unreadable, std::string& error);

}  // namespace platform
