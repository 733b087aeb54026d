#include "engine/exfat/entry_times.h"

#include "platform/filetime.h"

namespace {
constexpr uint64_t kTicksPer10Ms = 100000;  // FILETIME counts 100 ns
constexpr int64_t kTicksPerQuarterHour = 15LL * 60 * 10000000;
constexpr uint8_t kOffsetValid = 0x80;
}  // namespace

FILETIME ExFatTimeToFileTime(uint32_t timestamp, uint8_t tenMs, uint8_t utcOffset) {
    FILETIME local{0, 0};
    if (!platform::DosDateTimeToFileTime(WORD(timestamp >> 16), WORD(timestamp & 0xFFFF), &local))
        return FILETIME{0, 0};
    // 0 .. 199: up to the odd second the 2-second DOS time cannot hold.
    uint64_t ticks = FileTimeToU64(local) + uint64_t(tenMs <= 199 ? tenMs : 0) * kTicksPer10Ms;
    if (utcOffset & kOffsetValid) {
        // Bits 0-6: a signed count of quarter hours east of UTC.
        int32_t quarters = utcOffset & 0x3F;
        if (utcOffset & 0x40) quarters -= 0x40;
        return U64ToFileTime(uint64_t(int64_t(ticks) - quarters * kTicksPerQuarterHour));
    }
    FILETIME utc{0, 0};
    const FILETIME withTenMs = U64ToFileTime(ticks);
    platform::LocalFileTimeToFileTime(&withTenMs, &utc);
    return utc;
}
