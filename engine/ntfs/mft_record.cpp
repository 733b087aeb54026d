/*
 * Applies one raw MFT record to the snapshot's record table. ApplyFixups checks that each sector
 * ends in the update sequence number and then puts back the word saved for it. ParseRecord files a
 * base record under its own number and an extension record under its base record's number, then
 * hands each attribute to the functions of attributes.cpp. It returns 1 for a record that is
 * skipped or applied, and 0 only through SetStatus, for a bad record 0 or exhausted memory;
 * `records` must already hold recordCount slots.
 */
#include "engine/ntfs/mft_record.h"

#include <cstring>

#include "engine/ntfs/attributes.h"
#include "engine/ntfs/mft_snapshot.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/volume.h"

namespace ntfs {

bool ApplyFixups(uint8_t* record, uint32_t recordSize, uint32_t bytesPerSector, uint32_t sectors) {
    uint32_t usa = LoadLe16(record + REC_USA_OFFSET);
    // The array holds the sequence number and one saved word per sector.
    if (usa > recordSize || (uint64_t(sectors) + 1) * 2 > recordSize - usa) return false;
    if (uint64_t(sectors) * bytesPerSector > recordSize) return false;
    uint16_t sequence = LoadLe16(record + usa);
    for (uint32_t i = 0; i < sectors; ++i) {
        // With 512-byte sectors the words at 510 and 1022 are checked and replaced by the words at
        // usa + 2 and usa + 4.
        uint8_t* last = record + (i + 1) * bytesPerSector - 2;
        // A sector whose last word is not the sequence number rejects the whole record, even after
        // earlier sectors were already restored.
        if (LoadLe16(last) != sequence) return false;
        const uint8_t* saved = record + usa + (i + 1) * 2;
        last[0] = saved[0];
        last[1] = saved[1];
    }
    return true;
}

}  // namespace ntfs

using namespace ntfs;

int32_t CMFTSnapshot::ParseRecord(uint8_t* record, int32_t number) {
    const uint32_t size = uint32_t(recordSize);
    if (size < REC_HEADER_BYTES ||
        std::memcmp(record + REC_SIGNATURE, "FILE", sizeof(file_record_header::magic)) != 0)
        return 1;
    const uint16_t flags = LoadLe16(record + REC_FLAGS);
    const uint64_t baseRef = LoadLe64(record + REC_BASE_REFERENCE);
    const bool inUse = (flags & REC_IN_USE) != 0;
    // Live, non-directory base records past the system records are dropped unless SNAP_LIVE_FILES
    // is set; deleted records, directories and extension records are still parsed.
    if (number >= kSystemRecords && !(options & SNAP_LIVE_FILES) && baseRef == 0 && inUse &&
        !(flags & REC_DIRECTORY))
        return 1;

    if (!ApplyFixups(record, size, volume->BytesPerSector(), uint32_t(sectorsPerRecord))) {
        // Record 0 describes the table itself, so a record 0 that fails its checks stops the
        // snapshot.
        if (number == 0) return SetStatus(STATUS_MFT_RECORD0);
        return 1;
    }

    uint64_t slot = uint64_t(number);
    if (baseRef != 0) {
        if (number == 0) return SetStatus(STATUS_MFT_RECORD0);
        // Only the low 32 bits of the base reference are used as the slot; for example, reference
        // 0x0005000000000023 goes to slot 0x23.
        slot = baseRef & 0xFFFFFFFFu;
        // A base record outside the table belongs to no entry.
        if (slot >= uint64_t(recordCount)) return 1;
    }
    // A reference to the slot, so an entry made here is stored in the table itself.
    SNAPSHOT_ENTRY*& entry = records[slot];
    if (!entry) {
        entry = NewSnapshotEntry();
        if (!entry) return SetStatus(STATUS_NO_MEMORY);
    }
    // Only a base record sets the directory flag; an extension record's flags never change it.
    if (baseRef == 0) entry->isDirectory = (flags & REC_DIRECTORY) ? 1 : 0;

    // Walk the attributes; a length that is 0 or reaches past the record ends the walk.
    uint32_t pos = LoadLe16(record + REC_FIRST_ATTRIBUTE);
    // pos ≤ size − 8 keeps the 8 bytes of type and length inside the record.
    while (pos <= size - 8) {
        uint32_t type = LoadLe32(record + pos + ATTR_TYPE);
        if (type == AT_END) break;
        uint32_t length = LoadLe32(record + pos + ATTR_LENGTH);
        // A length below 16 would stop pos from advancing (0 would loop forever), and a longer one
        // would read past the record.
        if (length < 16 || length > size - pos) break;
        Attribute a{record + pos, length};
        int32_t ok = 1;
        switch (type) {
            case AT_STANDARD_INFORMATION:
                ok = ApplyStandardInformation(entry, a, inUse);
                break;
            case AT_FILE_NAME:
                ok = ApplyFileName(entry, a);
                break;
            case AT_VOLUME_INFORMATION:
                ApplyVolumeInformation(volume, a);
                break;
            case AT_ATTRIBUTE_LIST:
                if (!inUse) {
                    // Only its clusters matter: the rating counts them as claimed.
                    if (ENTRY_STREAM* list = AttributeListClusters(a)) {
                        // When the array cannot grow, its error is reset and this list is freed,
                        // so only this list is lost and the walk goes on.
                        if (deletedAttributeLists.Add(list) < 0) {
                            deletedAttributeLists.error = ARRAY_OK;
                            FreeEntryStream(list);
                        }
                    }
                }
                break;
            case AT_DATA:
            case AT_LOGGED_UTILITY_STREAM:
                ok = ApplyDataStream(entry, a, type);
                break;
            default:
                break;
        }
        // An Apply function returns 0 only when an allocation failed.
        if (!ok) return SetStatus(STATUS_NO_MEMORY);
        pos += length;
    }
    return 1;
}
