/*
 * Fills a VolumeDescription in two stages. The engine opens the path through the UndeleteApi table
 * and gives the cluster size. Then the first 512 bytes of the device are read again and passed to
 * the exFAT decoder or the NTFS/FAT decoder, chosen by the name in the sector. OpenedVolume
 * releases the engine volume on every return, and FileSystemAt runs the whole sequence but keeps
 * only the file-system name.
 */
#include "core/volume_description.h"

#include <memory>
#include <vector>

#include "engine/exfat/boot_region.h"
#include "engine/exfat/exfat_layout.h"
#include "engine/fat_boot_sector.h"
#include "engine/ntfs/ntfs_boot_sector.h"
#include "platform/device_file.h"
#include "platform/last_error.h"
#include "platform/wide_string.h"

namespace app {
namespace {

// exFAT: the geometry from the engine's decoder and the two boot regions' checksums.
void DescribeExFat(platform::DeviceFile& file, const uint8_t* s, VolumeDescription& out) {
    ExFatGeometry g;
    // If the decoder rejects the sector, `out` keeps only the cluster size and fileSystem stays
    // empty.
    if (!DecodeExFatBootSector(s, &g)) return;
    out.fileSystem = "exFAT";
    out.bytesPerSector = g.BytesPerSector();
    out.clusters = g.clusterCount;
    // The volume length is in sectors and the shift turns it into bytes; a length that would
    // overflow 64 bits after the shift gives 0.
    out.volumeBytes =
        g.volumeLength <= UINT64_MAX >> g.bytesPerSectorShift ? g.volumeLength << g.bytesPerSectorShift : 0;
    const size_t region = size_t(g.BytesPerSector()) * kExFatBootRegionSectors;
    std::vector<uint8_t> regions(2 * region);
    // Reads both boot regions if it can, else only the main one, else nothing; `have` tells the
    // checker how many bytes are valid.
    size_t have = file.ReadAt(regions.data(), 2 * region, 0) ? 2 * region
                  : file.ReadAt(regions.data(), region, 0)   ? region
                                                             : 0;
    const ExFatBootRegions r = CheckExFatBootRegions(regions.data(), have, g.BytesPerSector());
    // The cases are tried in order, so a bad main checksum is reported before anything about the
    // backup.
    if (!r.mainChecksumOk && !r.backupChecksumOk)
        out.bootRegionWarning = "neither boot region's checksum matches";
    else if (!r.mainChecksumOk)
        out.bootRegionWarning = "the main boot region's checksum does not match (the backup's does)";
    else if (!r.backupReadable)
        out.bootRegionWarning = "the backup boot region lies beyond the end of the volume";
    else if (!r.backupChecksumOk)
        out.bootRegionWarning = "the backup boot region's checksum does not match (the main one's does)";
}

// NTFS and FAT: the boot sector through the engine's decoder, the FAT type as the engine
// decides it from the number of data clusters.
void Decode(const uint8_t* s, VolumeDescription& out) {
    const FatBootGeometry g = DecodeFatBootSector(s);
    const uint64_t bps = g.bytesPerSector;
    out.bytesPerSector = g.bytesPerSector;
    if (HasNtfsName(s)) {
        out.fileSystem = "NTFS";
        const uint64_t sectors = DecodeNtfsBootSector(s).totalSectors;
        // If bytes per sector is zero or the product would overflow, the size is 0.
        out.volumeBytes = bps && sectors <= UINT64_MAX / bps ? sectors * bps : 0;
        // This relies on bytesPerCluster being set by DescribeVolume before Decode runs; for
        // example, 1,000,000 sectors of 512 bytes with 4096-byte clusters gives 125,000 clusters.
        out.clusters = out.bytesPerCluster ? out.volumeBytes / out.bytesPerCluster : 0;
        return;
    }
    out.clusters = g.clusterCount;
    out.volumeBytes = uint64_t(g.totalSectors) * bps;
    // fatType 0 means FAT12 and 1 means FAT16; any other value is reported as FAT32.
    out.fileSystem = g.fatType == 0 ? "FAT12" : g.fatType == 1 ? "FAT16" : "FAT32";
}

struct OpenedVolume {
    const UndeleteApi* api;
    VolumeAccess* volume;
    bool open = false;
    // Closes only what OpenVolume opened, then deletes the object the engine created.
    ~OpenedVolume() {
        if (open) api->CloseVolume(volume);
        if (volume) api->DeleteVolume(volume);
    }
};

}  // namespace

bool DescribeVolume(const UndeleteApi* api, const std::string& enginePath, VolumeDescription& out,
                    std::string& error) {
    out = {};
    if (!api) {
        error = "the recovery engine is not available on this system";
        return false;
    }
    OpenedVolume opened{api, api->CreateVolume()};
    if (!opened.volume) {
        error = "out of memory";
        return false;
    }
    opened.open = api->OpenVolume(opened.volume, platform::WideFromUtf8(enginePath).c_str()) != 0;
    // `error` is left untouched on this path.
    if (!opened.open) return false;
    out.bytesPerCluster = api->GetClusterSize(opened.volume);

    // The engine accepted this boot sector; read it again for the facts the table does not give.
    std::string device = enginePath;
    // A path ending in "/" is a mount point, so its device is looked up; an empty result fails
    // below as an unreadable sector.
    if (!device.empty() && device.back() == '/') device = platform::DeviceForMountPoint(device);
    std::unique_ptr<platform::DeviceFile> file(device.empty() ? nullptr : platform::DeviceFile::Open(device));
    uint8_t sector[512];
    if (!file || !file->ReadAt(sector, sizeof sector, 0)) {
        error = platform::SystemErrorText(platform::GetLastError());
        return false;
    }
    if (HasExFatName(sector))
        DescribeExFat(*file, sector, out);
    else
        Decode(sector, out);
    return true;
}

std::string FileSystemAt(const UndeleteApi* api, const std::string& enginePath) {
    VolumeDescription d;
    std::string error;
    return DescribeVolume(api, enginePath, d, error) ? d.fileSystem : std::string();
}

}  // namespace app
