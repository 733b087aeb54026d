// Read-only access to a volume: a block device or a raw image file, opened with
// open(O_RDONLY | O_CLOEXEC) and read with positioned reads. A window (offset and
// length) lets a volume inside a whole-disk image or device be read as if alone.
//
// A failing disk answers some reads with an I/O error. Such a read is done again in
// smaller pieces down to single sectors, so only the sectors that really fail are lost:
// they come back as zeros, are recorded in the volume's unreadable list (and in the
// thread's read-damage watches), and the read succeeds. Sectors already known to be
// unreadable are not asked for again. A healthy read stays one pread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/unreadable_ranges.h"

namespace platform {

class DeviceFile {
public:
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Opens `path` for reading with the sequential hint; null with the last error set on failure.
    static DeviceFile* Open(const std::string& path);

    // Reads exactly `length` bytes at `offset` (relative to the window). Unreadable
    // sectors are given as zeros and recorded (see above). False, with the last error
    // set, at the end of the data (38), on a failure other than a media error, or when the
    // read cancel flag stops the retries (1223).
    bool ReadAt(void* buffer, size_t length, uint64_t offset);

    // The byte ranges (relative to the window) found unreadable so far, with the areas
    // registered as known bad for this file.
    const UnreadableRanges& Unreadable() const { return unreadable_; }
    UnreadableRanges& Unreadable() { return unreadable_; }

    // Size of the data in bytes (of the window when one is set), or 0 when unknown.
    uint64_t Size() const;

    // The logical sector size of a block device; 512 for a file or when unknown.
    uint32_t LogicalSectorSize() const;

    int Descriptor() const { return fd_; }

private:
    DeviceFile(int fd, uint64_t base, uint64_t limit) : fd_(fd), base_(base), limit_(limit) {}
    // One plain read of the whole range: 0, or the errno of the failure (-1 at the end of data).
    int ReadWhole(uint8_t* out, size_t length, uint64_t offset);
    bool ReadSalvaging(uint8_t* out, size_t length, uint64_t offset);
    // One sector piece [begin, end) into `out`, zeros where unreadable; false when
    // cancelled, at the end of the data, or on a failure that is not a media error.
    bool SalvageSector(uint8_t* out, uint64_t begin, uint64_t end, uint32_t attempts);
    int fd_;
    uint64_t base_;   // byte offset of the volume inside the file
    uint64_t limit_;  // bytes of the volume, 0 = to the end
    uint32_t sectorSize_ = 512;
    UnreadableRanges unreadable_;
    std::atomic<uint64_t> retryMs_{0};  // time spent re-trying failed sectors
};

// The block device mounted at `mountPoint` (given with or without its trailing "/"),
// read from `mountinfo` (normally /proc/self/mountinfo); empty with the last error set
// when nothing is mounted there or the mount has no block device.
std::string DeviceForMountPoint(const std::string& mountPoint,
                                const std::string& mountinfo = "/proc/self/mountinfo");

// A volume path may name a volume inside a larger file: "PATH@OFFSET" or
// "PATH@OFFSET+LENGTH" (bytes, decimal). Splits such a path; a plain path gives offset 0.
struct VolumeLocation {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;  // 0 = to the end
};
VolumeLocation ParseVolumeLocation(const std::string& path);
std::string FormatVolumeLocation(const VolumeLocation& where);

}  // namespace platform
