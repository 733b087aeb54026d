/*
 * Validates and decodes one exFAT directory entry set. DecodeExFatEntrySet checks, in order, the
 * File entry type, the secondary count, that the set fits in `bytes`, the stream entry type, room
 * for the name entries, that every secondary agrees about being in use, and the checksum from
 * ExFatSetChecksum. Only then does it copy the fields and assemble the name. Cut tells the caller
 * the set runs past its buffer; NotASet lets it step one entry and try again.
 */
#include "engine/exfat/entry_set.h"

#include <cstring>

uint16_t ExFatSetChecksum(const uint8_t* set, uint32_t entryCount, bool restoreInUse) {
    uint16_t sum = 0;
    const size_t bytes = size_t(entryCount) * kExFatEntryBytes;
    for (size_t i = 0; i < bytes; ++i) {
        // Bytes 2 and 3 of the File entry hold the stored checksum itself.
        if (i == offsetof(exfat_file_entry, set_checksum) ||
            i == offsetof(exfat_file_entry, set_checksum) + 1)
            continue;
        uint8_t b = set[i];
        // Offset 0 of each 32-byte entry is its type; setting bit 7 turns 0x05 back into 0x85 and
        // 0x40 back into 0xC0.
        if (restoreInUse && i % kExFatEntryBytes == 0) b |= EXFAT_ENTRY_IN_USE;
        sum = uint16_t(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
    }
    return sum;
}

ExFatSetResult DecodeExFatEntrySet(const uint8_t* entry, size_t bytes, ExFatEntrySet* out) {
    if (bytes < kExFatEntryBytes) return ExFatSetResult::Cut;
    const auto& file = ExFatView<exfat_file_entry>(entry);
    const uint8_t type = file.entry_type[0];
    if (type != EXFAT_ENTRY_FILE && type != EXFAT_ENTRY_FILE_DELETED) return ExFatSetResult::NotASet;
    const bool deleted = type == EXFAT_ENTRY_FILE_DELETED;
    const uint32_t secondaries = file.secondary_count[0];
    if (secondaries < kExFatMinSecondaries || secondaries > kExFatMaxSecondaries)
        return ExFatSetResult::NotASet;
    const uint32_t count = secondaries + 1;
    // Three secondaries make four entries, so 128 bytes must be present.
    if (bytes < size_t(count) * kExFatEntryBytes) return ExFatSetResult::Cut;

    const uint8_t* streamBytes = entry + kExFatEntryBytes;
    const auto& stream = ExFatView<exfat_stream_entry>(streamBytes);
    if (stream.entry_type[0] != (deleted ? EXFAT_ENTRY_STREAM_DELETED : EXFAT_ENTRY_STREAM))
        return ExFatSetResult::NotASet;
    const uint32_t nameLength = stream.name_length[0];
    // Rounds up: a 20-unit name needs two name entries.
    const uint32_t nameEntries = (nameLength + kExFatNameUnitsPerEntry - 1) / kExFatNameUnitsPerEntry;
    // Secondaries beyond the stream and name entries are allowed.
    if (nameLength == 0 || nameEntries > secondaries - 1) return ExFatSetResult::NotASet;
    // Every secondary entry belongs to the set: all in use, or all not (a deleted set whose
    // slots a newer file took in part is no longer this file's).
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t t = entry[size_t(i) * kExFatEntryBytes];
        // Types below 0x40 have both bit 7 and bit 6 clear; the end marker is one of them.
        if (t < 0x40 || bool(t & EXFAT_ENTRY_IN_USE) == deleted) return ExFatSetResult::NotASet;
    }
    const uint16_t stored = LoadLe16(file.set_checksum);
    // A deleted set passes if its checksum matches as stored or with the in-use bits put back.
    if (ExFatSetChecksum(entry, count, false) != stored &&
        !(deleted && ExFatSetChecksum(entry, count, true) == stored))
        return ExFatSetResult::NotASet;

    // `out` is filled from here on, so a later NotASet leaves it partly written.
    out->deleted = deleted;
    out->entryCount = count;
    out->attributes = LoadLe16(file.file_attributes);
    out->createTimestamp = LoadLe32(file.create_timestamp);
    out->modifiedTimestamp = LoadLe32(file.last_modified_timestamp);
    out->accessedTimestamp = LoadLe32(file.last_accessed_timestamp);
    out->create10ms = file.create_10ms_increment[0];
    out->modified10ms = file.last_modified_10ms_increment[0];
    out->createUtcOffset = file.create_utc_offset[0];
    out->modifiedUtcOffset = file.last_modified_utc_offset[0];
    out->accessedUtcOffset = file.last_accessed_utc_offset[0];
    out->secondaryFlags = stream.general_secondary_flags[0];
    out->firstCluster = LoadLe32(stream.first_cluster);
    out->validDataLength = LoadLe64(stream.valid_data_length);
    out->dataLength = LoadLe64(stream.data_length);
    // The name: nameLength units over the File Name entries that follow the stream entry.
    uint32_t units = 0;
    for (uint32_t n = 0; n < nameEntries; ++n) {
        const uint8_t* nameBytes = entry + size_t(2 + n) * kExFatEntryBytes;
        const auto& name = ExFatView<exfat_name_entry>(nameBytes);
        // Forcing bit 7 accepts both 0xC1 and its deleted form 0x41.
        if ((name.entry_type[0] | EXFAT_ENTRY_IN_USE) != EXFAT_ENTRY_NAME) return ExFatSetResult::NotASet;
        for (uint32_t u = 0; u < kExFatNameUnitsPerEntry && units < nameLength; ++u)
            out->name[units++] = char16_t(LoadLe16(name.file_name + 2 * u));
    }
    // A zero unit ends the name early (names hold none).
    uint32_t length = 0;
    while (length < units && out->name[length] != 0) ++length;
    // nameLength is one byte, so at most 255 units are read and the terminator fits in the
    // 256-unit array.
    out->name[length] = 0;
    out->nameLength = length;
    if (length == 0) return ExFatSetResult::NotASet;
    return ExFatSetResult::Ok;
}
