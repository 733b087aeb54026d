/*
 * Opens a volume, or a byte window of a larger file, and serves positioned reads that survive
 * media errors. Open splits "PATH@OFFSET+LENGTH", prefers a registered descriptor over open(2),
 * and seeds the unreadable list with the known bad areas, moved into window coordinates. ReadAt
 * makes one whole read unless the range touches known unreadable bytes. After a media error, or
 * for such a range, it moves to ReadSalvaging, which reads chunk by chunk and passes failing
 * chunks to SalvageSector one sector at a time. Offsets between these helpers are relative to the
 * window, and ReadWhole adds base_. Zeroed sectors join unreadable_, so later reads do not ask the
 * disk for them again.
 */
#include "platform/device_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/decimal.h"
#include "platform/device_descriptors.h"
#include "platform/known_bad_areas.h"
#include "platform/last_error.h"
#include "platform/mount_table.h"
#include "platform/read_damage.h"
#include "platform/read_retry.h"

namespace platform {
namespace {

// Negative, so it cannot clash with an errno value, which is positive.
constexpr int kEndOfData = -1;

// Errors a disk gives for sectors it cannot read (as opposed to a wrong request or a
// device that went away).
bool IsMediaError(int err) { return err == EIO || err == ENODATA || err == EBADMSG || err == EILSEQ; }

uint64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

}  // namespace

VolumeLocation ParseVolumeLocation(const std::string& path) {
    VolumeLocation where;
    where.path = path;
    // The last "@" splits the path; at position 0 the path part would be empty, so the string
    // stays whole.
    size_t at = path.rfind('@');
    if (at == std::string::npos || at == 0) return where;
    std::string tail = path.substr(at + 1);
    std::string off = tail, len;
    size_t plus = tail.find('+');
    if (plus != std::string::npos) {
        off = tail.substr(0, plus);
        len = tail.substr(plus + 1);
    }
    uint64_t o = 0, l = 0;
    // "/img@1048576+4096" gives path "/img", offset 1048576 and length 4096; if either number
    // fails to parse, the whole string is the path.
    if (!ParseUnsigned(off, o) || (plus != std::string::npos && !ParseUnsigned(len, l))) return where;
    where.path = path.substr(0, at);
    where.offset = o;
    where.length = l;
    return where;
}

std::string FormatVolumeLocation(const VolumeLocation& where) {
    // A window of zero offset and zero length formats as the plain path, so parsing and formatting
    // give back the same string.
    if (where.offset == 0 && where.length == 0) return where.path;
    std::string s = where.path + "@" + std::to_string(where.offset);
    if (where.length) s += "+" + std::to_string(where.length);
    return s;
}

DeviceFile::~DeviceFile() {
    if (fd_ >= 0) ::close(fd_);
}

DeviceFile* DeviceFile::Open(const std::string& path) {
    VolumeLocation where = ParseVolumeLocation(path);
    // A descriptor handed in for this path (udisks2 on the user's behalf) comes first.
    // A plain file whose name really contains "@digits" still opens as named.
    int fd = DuplicateDeviceDescriptor(where.path);
    if (fd < 0) fd = ::open(where.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (where.offset || where.length)) {
        where = VolumeLocation{path, 0, 0};
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    struct stat st {};
    // open(O_RDONLY) succeeds on a directory, so a directory is turned away here instead.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastErrorFromErrno(EISDIR);
        return nullptr;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto* file = new DeviceFile(fd, where.offset, where.length);
    // Set after construction because LogicalSectorSize queries fd_.
    file->sectorSize_ = file->LogicalSectorSize();
    // Areas known bad in the whole file, moved into the window.
    const uint64_t windowEnd = where.length ? where.offset + where.length : UINT64_MAX;
    for (const ByteRange& area : KnownBadAreasFor(fd)) {
        // With window offset 1000 and length 500, the area [900,1100) is clipped to [1000,1100)
        // and stored as [0,100).
        const uint64_t b = std::max(area.begin, where.offset), e = std::min(area.end, windowEnd);
        if (b < e) file->unreadable_.Add(b - where.offset, e - where.offset);
    }
    return file;
}

bool DeviceFile::ReadAt(void* buffer, size_t length, uint64_t offset) {
    // This is written so that offset+length cannot overflow; with limit 100, offset 90 and length
    // 20, 20 > 10 gives end of data.
    if (limit_ && (offset > limit_ || length > limit_ - offset)) {
        SetLastError(ERROR_HANDLE_EOF_CODE);
        return false;
    }
    // Keeps base_+offset+length within the positive off_t range that pread takes.
    if (offset > uint64_t(INT64_MAX) - base_ || length > uint64_t(INT64_MAX) - base_ - offset) {
        SetLastError(ERROR_INVALID_PARAMETER_CODE);
        return false;
    }
    auto* p = static_cast<uint8_t*>(buffer);
    // A range that touches known unreadable bytes goes straight to salvaging, so the disk is not
    // asked for them again.
    if (!unreadable_.Touches(offset, length)) {
        const int err = ReadWhole(p, length, offset);
        if (err == 0) return true;
        if (err == kEndOfData) {
            SetLastError(ERROR_HANDLE_EOF_CODE);
            return false;
        }
        if (!IsMediaError(err)) {
            SetLastErrorFromErrno(err);
            return false;
        }
    }
    return ReadSalvaging(p, length, offset);
}

int DeviceFile::ReadWhole(uint8_t* out, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked; the loop goes on from where it stopped, and
        // EINTR is retried.
        ssize_t n = ::pread(fd_, out + done, length - done, off_t(base_ + offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A failure that leaves errno at 0 is reported as EIO, so it still counts as a media
            // error.
            return errno ? errno : EIO;
        }
        if (n == 0) return kEndOfData;
        done += size_t(n);
    }
    return 0;
}

// The read is split at chunk boundaries of the device; a chunk that fails (or holds a
// known unreadable area) is read sector by sector.
bool DeviceFile::ReadSalvaging(uint8_t* out, size_t length, uint64_t offset) {
    const ReadRetryPolicy policy = CurrentReadRetryPolicy();
    const uint64_t sector = sectorSize_ ? sectorSize_ : 512;
    // The chunk is rounded down to whole sectors, with at least one sector: 1000 bytes with
    // 4096-byte sectors gives 4096.
    const uint64_t chunk = std::max<uint64_t>(sector, policy.chunkBytes / sector * sector);
    const uint64_t end = offset + length;
    uint64_t pos = offset;
    while (pos < end) {
        if (ReadCancelled()) {
            SetLastError(ERROR_CANCELLED_CODE);
            return false;
        }
        const uint64_t absolute = base_ + pos;
        // Pieces end on absolute chunk boundaries of the device: with base_ 512, pos 0 and chunk
        // 4096, the piece ends at 3584.
        const uint64_t pieceEnd = std::min(end, (absolute / chunk + 1) * chunk - base_);
        uint8_t* at = out + (pos - offset);
        bool bySector = unreadable_.Touches(pos, pieceEnd - pos);
        if (!bySector) {
            const int err = ReadWhole(at, size_t(pieceEnd - pos), pos);
            if (err == kEndOfData) {
                SetLastError(ERROR_HANDLE_EOF_CODE);
                return false;
            }
            if (err != 0 && !IsMediaError(err)) {
                SetLastErrorFromErrno(err);
                return false;
            }
            // Only a media error sends the piece to sector-by-sector reading; success leaves the
            // bytes already in place.
            bySector = err != 0;
        }
        for (uint64_t s = pos; bySector && s < pieceEnd;) {
            // Sector edges are absolute too, so the first and last piece of a window may be
            // partial sectors.
            const uint64_t sectorEnd = std::min(pieceEnd, ((base_ + s) / sector + 1) * sector - base_);
            if (!SalvageSector(out + (s - offset), s, sectorEnd, policy.attemptsPerSector)) return false;
            s = sectorEnd;
        }
        pos = pieceEnd;
    }
    return true;
}

bool DeviceFile::SalvageSector(uint8_t* out, uint64_t begin, uint64_t end, uint32_t attempts) {
    const size_t length = size_t(end - begin);
    // Known unreadable parts are zeros without asking the disk again; the rest is read.
    const std::vector<ByteRange> known = unreadable_.Within(begin, end - begin);
    uint64_t knownBytes = 0;
    for (const ByteRange& r : known) knownBytes += r.Length();
    // When known areas cover the whole piece, the disk is not read at all.
    bool readable = knownBytes == length;  // nothing left to ask the disk for
    if (!readable) {
        const uint32_t budgetMs = CurrentReadRetryPolicy().retryBudgetMs;
        // At least one attempt is made even when attempts is 0.
        for (uint32_t attempt = 0; attempt < std::max<uint32_t>(1, attempts); ++attempt) {
            // retryMs_ adds up over every sector of this file; once it reaches the budget, only
            // first attempts are made.
            if (attempt > 0 && retryMs_.load() >= budgetMs) break;
            if (ReadCancelled()) {
                SetLastError(ERROR_CANCELLED_CODE);
                return false;
            }
            const auto start = std::chrono::steady_clock::now();
            const int err = ReadWhole(out, length, begin);
            if (err == 0) {
                readable = true;
                break;
            }
            if (err == kEndOfData) {
                SetLastError(ERROR_HANDLE_EOF_CODE);
                return false;
            }
            if (!IsMediaError(err)) {
                SetLastErrorFromErrno(err);
                return false;
            }
            // Only the time of retries counts against the budget, not the first attempt.
            if (attempt > 0) retryMs_ += MillisecondsSince(start);
        }
    }
    // The whole piece, known parts included, is zeroed, recorded as unreadable and reported as a
    // success.
    if (!readable) {
        std::memset(out, 0, length);
        unreadable_.Add(begin, end);
        ReadDamageWatch::Record(out, length);
        return true;
    }
    // Even after a good read, known bad areas are overwritten with zeros, so they always read back
    // as zeros.
    for (const ByteRange& r : known) {
        std::memset(out + (r.begin - begin), 0, size_t(r.Length()));
        ReadDamageWatch::Record(out + (r.begin - begin), size_t(r.Length()));
    }
    return true;
}

uint64_t DeviceFile::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return 0;
    uint64_t total = 0;
    if (S_ISBLK(st.st_mode)) {
        // A block device reports st_size 0, so its size comes from BLKGETSIZE64.
        if (ioctl(fd_, BLKGETSIZE64, &total) != 0) return 0;
    } else {
        total = uint64_t(st.st_size);
    }
    if (total <= base_) return 0;
    total -= base_;
    // A total of 10000 with base_ 1000 leaves 9000, and a limit_ of 4096 caps that to 4096.
    return limit_ && limit_ < total ? limit_ : total;
}

uint32_t DeviceFile::LogicalSectorSize() const {
    struct stat st {};
    int size = 0;
    if (fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode) && ioctl(fd_, BLKSSZGET, &size) == 0 && size > 0)
        return uint32_t(size);
    return 512;
}

std::string DeviceForMountPoint(const std::string& mountPoint, const std::string& mountinfo) {
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(mountinfo, mounts)) {
        // A failure that leaves errno at 0 is reported as ENOENT.
        SetLastErrorFromErrno(errno ? errno : ENOENT);
        return {};
    }
    const MountEntry* mount = MountAt(mounts, mountPoint);
    if (!mount) {
        SetLastError(ERROR_FILE_NOT_FOUND_CODE);
        return {};
    }
    struct stat st {};
    // Sources that are not device paths, or not block devices, fail here as unsupported.
    if (stat(mount->source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        SetLastError(ERROR_NOT_SUPPORTED_CODE);
        return {};
    }
    return mount->source;
}

}  // namespace platform
