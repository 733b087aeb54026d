// libFuzzer target for the exFAT entry-set decoder: the input is directory data, decoded
// set after set as a folder is read (a set that does not decode skips one entry), with the
// times of every decoded set converted.
#include <cstddef>
#include <cstdint>

#include "engine/exfat/entry_set.h"
#include "engine/exfat/entry_times.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExFatEntrySet set;
    for (size_t at = 0; at < size;) {
        const ExFatSetResult r = DecodeExFatEntrySet(data + at, size - at, &set);
        if (r == ExFatSetResult::Cut) break;
        if (r == ExFatSetResult::NotASet) {
            at += kExFatEntryBytes;
            continue;
        }
        if (set.nameLength > kExFatMaxNameUnits || set.name[set.nameLength] != 0 || set.entryCount < 3)
            __builtin_trap();
        (void)ExFatTimeToFileTime(set.createTimestamp, set.create10ms, set.createUtcOffset);
        (void)ExFatTimeToFileTime(set.modifiedTimestamp, set.modified10ms, set.modifiedUtcOffset);
        (void)ExFatTimeToFileTime(set.accessedTimestamp, 0, set.accessedUtcOffset);
        at += size_t(set.entryCount) * kExFatEntryBytes;
    }
    return 0;
}
