/*
 * Reads a 512-byte NTFS boot sector through its byte layout. It checks the OEM name and decodes
 * the geometry fields from little-endian bytes. The sectors-per-cluster byte is expanded from its
 * power-of-two form.
 */
#include "engine/ntfs/ntfs_boot_sector.h"

#include <cstring>

#include "engine/little_endian.h"

namespace {
const ntfs_boot_sector& Boot(const uint8_t* bootSector) {
    return *reinterpret_cast<const ntfs_boot_sector*>(bootSector);
}
}  // namespace

bool HasNtfsName(const uint8_t* bootSector) {
    return std::memcmp(Boot(bootSector).oem_id, "NTFS    ", sizeof(ntfs_boot_sector::oem_id)) == 0;
}

uint32_t NtfsSectorsPerCluster(uint8_t value) {
    if (value <= 0x80) return value;
    // For example, 0xF4 gives power 12, so 4096 sectors, while 0xEF gives 17, which is beyond 16
    // and returns 0.
    const uint32_t power = 256u - value;
    return power <= 16 ? uint32_t(1) << power : 0;
}

NtfsBootFields DecodeNtfsBootSector(const uint8_t* bootSector) {
    const ntfs_boot_sector& b = Boot(bootSector);
    NtfsBootFields f;
    f.bytesPerSector = LoadLe16(b.bytes_per_sector);
    f.sectorsPerCluster = NtfsSectorsPerCluster(b.sectors_per_cluster[0]);
    f.totalSectors = LoadLe64(b.number_of_sectors);
    f.mftCluster = LoadLe64(b.mft_lcn);
    f.mftMirrorCluster = LoadLe64(b.mftmirr_lcn);
    // The byte is read as signed, so 0xF6 becomes -10, meaning a 1024-byte record.
    f.clustersPerMftRecord = int8_t(b.clusters_per_mft_record[0]);
    return f;
}
