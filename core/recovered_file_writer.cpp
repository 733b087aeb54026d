#include "core/recovered_file_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/engine_status.h"
#include "core/result_paths.h"
#include "core/shown_file.h"
#include "engine/snapshot/records.h"
#include "engine/snapshot/runs.h"
#include "platform/wide_string.h"

namespace app {
namespace {

std::string SystemText(int err) { return std::strerror(err); }

// Chunk of whole clusters that fits the 256 KiB buffer; at least one cluster, so volumes
// with clusters above 256 KiB are still read (the buffer then holds one cluster).
struct ChunkPlan {
    uint32_t clusterSize = 0;
    uint32_t clusters = 0;
    size_t bufferBytes = 0;
};

ChunkPlan PlanChunks(const UndeleteApi* api, VolumeAccess* volume) {
    ChunkPlan plan;
    plan.clusterSize = api->GetClusterSize(volume);
    if (plan.clusterSize == 0) return plan;
    plan.clusters = std::max<uint32_t>(1, kRecoveryBufferBytes / plan.clusterSize);
    plan.bufferBytes = size_t(plan.clusters) * plan.clusterSize;
    return plan;
}

bool WriteAllAt(int fd, const uint8_t* data, size_t length, uint64_t position, int* err) {
    while (length > 0) {
        ssize_t n = ::pwrite(fd, data, length, off_t(position));
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        if (n == 0) {
            *err = ENOSPC;
            return false;
        }
        data += n;
        length -= size_t(n);
        position += uint64_t(n);
    }
    return true;
}

// Reads a stream chunk by chunk and hands each chunk's bytes (up to the stream's size)
// to `sink`. Returns false with `error` set on a read failure or when the sink refuses.
template <typename Sink, typename Stop>
bool CopyStream(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* stream, const ChunkPlan& plan,
                uint8_t* buffer, Sink sink, Stop stop, std::string& error, bool& stopped) {
    if (stream->size < 0) {
        error = "the stream's size is damaged (" + std::to_string(stream->size) + ")";
        return false;
    }
    if (stream->size == 0) return true;
    StreamReader* reader = api->OpenStream(volume, stream);
    if (!reader) {
        error = "cannot read the stream: " + LastEngineStatusText(api);
        return false;
    }
    uint64_t clustersLeft = (uint64_t(stream->size) - 1) / plan.clusterSize + 1;
    uint64_t bytesLeft = uint64_t(stream->size);
    bool ok = true;
    while (bytesLeft > 0) {
        if (stop()) {
            stopped = true;
            ok = false;
            break;
        }
        uint32_t k = uint32_t(std::min<uint64_t>(clustersLeft, plan.clusters));
        size_t b = size_t(std::min<uint64_t>(uint64_t(k) * plan.clusterSize, bytesLeft));
        if (!api->ReadStream(reader, buffer, k)) {
            error = "cannot read the stream: " + LastEngineStatusText(api);
            ok = false;
            break;
        }
        if (!sink(buffer, b)) {
            ok = false;
            break;
        }
        clustersLeft -= k;
        bytesLeft -= b;
    }
    api->CloseStream(reader);
    return ok;
}

// Runs the raw export of an encrypted file, handing each piece to `sink`.
template <typename Sink, typename Stop>
bool ExportEncrypted(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, uint8_t* buffer,
                     size_t bufferBytes, Sink sink, Stop stop, std::string& error, bool& stopped) {
    EfsExportContext* ctx =
        api->CreateEfsExport(volume, entry->streams, buffer, uint32_t(bufferBytes), nullptr, 0);
    if (!ctx) {
        error = "cannot export the encrypted file: " + LastEngineStatusText(api);
        return false;
    }
    uint8_t piece[kEncryptedPieceBytes];
    bool ok = true;
    for (;;) {
        if (stop()) {
            stopped = true;
            ok = false;
            break;
        }
        uint32_t length = kEncryptedPieceBytes;
        uint32_t rc = api->EfsExportCallback(piece, ctx, &length);
        if (rc != 0 && rc != ERROR_CANCELLED_CODE) {
            error = "the encrypted file's export failed (system error " + std::to_string(rc) + ")";
            ok = false;
            break;
        }
        if (length == 0) break;
        if (length > kEncryptedPieceBytes) {
            error = "the encrypted file's export delivered more than it was asked for";
            ok = false;
            break;
        }
        if (!sink(piece, length)) {
            ok = false;
            break;
        }
    }
    api->DeleteEfsExport(ctx);
    return ok;
}

bool IsCompressed(const ENTRY_STREAM* s) {
    for (const STREAM_EXTENT* e = s->extents; e; e = e->next)
        if (e->flags & EXTENT_COMPRESSED) return true;
    return false;
}

// Plain streams (not resident, not compressed) are read run by run so sparse runs can be
// skipped instead of read as zeros.
bool IsPlain(const ENTRY_STREAM* s) { return !s->residentData && s->extents && !IsCompressed(s); }

uint64_t StreamBytesToWrite(const ENTRY_STREAM* s, uint32_t clusterSize) {
    if (s->size <= 0) return 0;
    const uint64_t size = uint64_t(s->size);
    if (s->residentData || !s->extents || clusterSize == 0) return size;
    const uint64_t clustersNeeded = (size - 1) / clusterSize + 1;
    uint64_t unit = 1;
    if (IsCompressed(s)) {
        uint32_t log2Unit = s->extents->compressionUnit;
        unit = log2Unit < 16 ? uint64_t(1) << log2Unit : 1;
    }
    RunCursor runs(s);
    uint64_t vcn = 0, clusters = 0;
    int64_t lastUnit = -1;
    DataRun run;
    while (vcn < clustersNeeded && runs.Next(&run)) {
        uint64_t take = std::min<uint64_t>(uint64_t(run.length), clustersNeeded - vcn);
        if (!run.sparse && take) {
            // Every unit touched by real clusters is written whole once decompressed.
            int64_t first = int64_t(vcn / unit), last = int64_t((vcn + take - 1) / unit);
            if (first <= lastUnit) first = lastUnit + 1;
            if (last >= first) clusters += uint64_t(last - first + 1) * unit;
            lastUnit = std::max(lastUnit, last);
        }
        vcn += take;
    }
    if (vcn < clustersNeeded) return size;  // a run list that ends early: count it all
    return std::min<uint64_t>(clusters * clusterSize, size);
}

bool AllZero(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (data[i]) return false;
    return true;
}

// Output into one descriptor: data written, zeros skipped as holes. The file's length is
// set at the end, so a trailing hole is kept.
struct FileSink {
    int fd = -1;
    uint64_t position = 0;
    bool holes = false;
    int error = 0;

    bool Put(const uint8_t* data, size_t length) {
        if (AllZero(data, length)) return Skip(length);
        holes = false;
        if (!WriteAllAt(fd, data, length, position, &error)) return false;
        position += length;
        return true;
    }
    bool Skip(uint64_t length) {
        position += length;
        holes = true;
        return true;
    }
    bool Finish() {
        if (holes && ::ftruncate(fd, off_t(position)) != 0) {
            error = errno;
            return false;
        }
        return true;
    }
};

// Copies a plain stream: real runs through the table's cluster read, sparse runs skipped.
template <typename Sink, typename Stop>
bool CopyPlainStream(const UndeleteApi* api, VolumeAccess* volume, ENTRY_STREAM* stream,
                     const ChunkPlan& plan, uint8_t* buffer, Sink sink, Stop stop,
                     std::function<bool(uint64_t)> skip, std::string& error, bool& stopped) {
    if (stream->size < 0) {
        error = "the stream's size is damaged (" + std::to_string(stream->size) + ")";
        return false;
    }
    uint64_t bytesLeft = uint64_t(stream->size);
    RunCursor runs(stream);
    while (bytesLeft > 0) {
        DataRun run;
        if (!runs.Next(&run)) {
            error = "cannot read the stream: its run list is damaged";
            return false;
        }
        const bool sparse = run.sparse;
        uint64_t runLeft = uint64_t(run.length);
        uint64_t next = uint64_t(run.lcn);
        while (runLeft > 0 && bytesLeft > 0) {
            if (stop()) {
                stopped = true;
                return false;
            }
            uint32_t k = uint32_t(std::min<uint64_t>(runLeft, sparse ? UINT32_MAX / 2 : plan.clusters));
            uint64_t span = std::min<uint64_t>(uint64_t(k) * plan.clusterSize, bytesLeft);
            if (sparse) {
                if (!skip(span)) return false;
            } else {
                if (!api->ReadClusters(volume, buffer, next, k)) {
                    error = "cannot read the stream: " + LastEngineStatusText(api);
                    return false;
                }
                if (!sink(buffer, size_t(span))) return false;
                next += k;
            }
            runLeft -= k;
            bytesLeft -= span;
        }
    }
    return true;
}

// A temporary name in the folder no one else uses: made with O_EXCL, so an existing
// file or planted link is never opened. The process number is taken once and a counter
// shared by all threads tells the files apart.
int CreateTemporary(int folderFd, std::string& name, int& err) {
    static const std::string prefix = ".undelete-" + std::to_string(static_cast<long long>(::getpid())) + "-";
    static std::atomic<uint64_t> counter{0};
    for (int i = 0; i < 1000; ++i) {
        name = prefix + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".part";
        int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            err = errno;
            return -1;
        }
    }
    err = EEXIST;
    return -1;
}

// A file without a name in the folder (O_TMPFILE): it vanishes by itself if the process
// ends before it is linked. -1 with `unsupported` set when the file system cannot make
// one, else -1 with `err`.
int CreateAnonymous(int folderFd, bool& unsupported, int& err) {
    int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    err = errno;
    unsupported = err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
    return -1;
}

// Links a file made with O_TMPFILE under `to`, never replacing anything there (linkat
// fails with EEXIST on any existing name, a link included). Directly through its
// descriptor where the system allows it, else through /proc/self/fd.
int LinkInto(int folderFd, int fd, const std::string& to) {
    static std::atomic<bool> direct{true};
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
        direct.store(false, std::memory_order_relaxed);
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folderFd, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Renames without replacing: renameat2(RENAME_NOREPLACE), or, on a file system without
// it, a hard link and the removal of the temporary name. With `replace`, a plain rename
// (which replaces a planted link itself, never what it points to).
int RenameInto(int folderFd, const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) == 0) {
        ::unlinkat(folderFd, from.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // Neither (FAT and some FUSE file systems): a rename after a check, which only a file
    // made in the same instant by someone else could defeat.
    struct stat st;
    if (::fstatat(folderFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0 ? 0 : errno;
}

// FILETIME (100 ns since 1601) to a timespec; a zero time is left alone.
struct timespec TimeOf(const FILETIME& ft) {
    uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    struct timespec ts {};
    if (t == 0) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    constexpr int64_t kEpochDelta = 116444736000000000LL;  // 1601 to 1970 in 100 ns
    int64_t since =
        int64_t(t) - kEpochDelta;  // t < 2^64 / 2 for any time a volume holds; wraps harmlessly otherwise
    int64_t sec = since / 10000000, rest = since % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --sec;
    }
    ts.tv_sec = time_t(sec);
    ts.tv_nsec = long(rest * 100);
    return ts;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// 1 when some name of `names` exists in the folder (as anything, a link included), 0
// when none does, -1 on an error other than "not there".
int AnyTaken(int folderFd, const std::vector<std::string>& names) {
    struct stat st;
    for (const std::string& n : names) {
        if (::fstatat(folderFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 1;
        if (errno != ENOENT) return errno == ENAMETOOLONG ? -1 : 1;
    }
    return 0;
}

std::string Utf8(const WCHAR* s) { return platform::Utf8FromWide(s); }

}  // namespace

std::vector<std::string> OutputNames(const SNAPSHOT_ENTRY* entry, const std::u16string& name, int number) {
    std::u16string safe = SafeComponent(name);
    if (IsEncrypted(entry)) return {FittedName(safe, number, kNameMaxBytes - 4) + ".bak"};
    // Stream parts: cleaned, at most 100 bytes, and unique within the file.
    std::vector<std::string> parts;
    std::vector<std::u16string> seen;
    for (const ENTRY_STREAM* s = entry ? entry->streams : nullptr; s; s = s->next) {
        if (!s->name) continue;
        std::u16string clean = SafeComponent(s->name);
        std::string part;
        for (int k = 0;; ++k) {
            part = FittedName(clean, k, 100);
            std::u16string key = platform::WideFromUtf8(part);
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                seen.push_back(key);
                break;
            }
        }
        parts.push_back(":" + part);
    }
    size_t longest = 0;
    for (const std::string& p : parts) longest = std::max(longest, p.size());
    std::string main = FittedName(safe, number, kNameMaxBytes - longest);
    std::vector<std::string> names{main};
    for (const std::string& p : parts) names.push_back(main + p);
    return names;
}

uint64_t BytesToWrite(const UndeleteApi* api, VolumeAccess* volume, const SNAPSHOT_ENTRY* entry) {
    uint32_t clusterSize = api && volume ? api->GetClusterSize(volume) : 0;
    uint64_t total = 0;
    for (const ENTRY_STREAM* s = entry ? entry->streams : nullptr; s; s = s->next) {
        uint64_t b =
            IsEncrypted(entry) ? uint64_t(std::max<int64_t>(s->size, 0)) : StreamBytesToWrite(s, clusterSize);
        total = total + b < total ? UINT64_MAX : total + b;
    }
    return total;
}

bool SpaceBudget::Take(int folderFd, uint64_t needed, uint64_t* freeBytes) {
    // Asked again after this many files, or when the count is within this margin of the
    // file's needs: the count drifts with what folders, names and other writers take.
    constexpr uint32_t kFilesBetweenAsks = 4096;
    constexpr uint64_t kMargin = 64ull << 20;
    std::lock_guard<std::mutex> lock(mutex_);
    auto ask = [&] {
        struct statvfs vfs;
        if (::fstatvfs(folderFd, &vfs) != 0) return false;
        free_ = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
        known_ = true;
        sinceAsked_ = 0;
        return true;
    };
    const bool near = !known_ || free_ < needed || free_ - needed < kMargin;
    if ((near || ++sinceAsked_ >= kFilesBetweenAsks) && !ask() && !known_)
        return true;  // no answer: not refused
    if (needed > free_) {
        if (freeBytes) *freeBytes = free_;
        return false;
    }
    free_ -= needed;
    return true;
}

namespace {

// Room for `entry`'s clusters: through the run's count when there is one.
bool RoomFor(const UndeleteApi* api, VolumeAccess* volume, const SNAPSHOT_ENTRY* entry, int folderFd,
             SpaceBudget* space, uint64_t* needed, uint64_t* freeBytes) {
    *needed = BytesToWrite(api, volume, entry);
    if (*needed == 0) return true;
    if (space) return space->Take(folderFd, *needed, freeBytes);
    struct statvfs vfs;
    if (::fstatvfs(folderFd, &vfs) != 0) return true;
    *freeBytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    return *needed <= *freeBytes;
}

// Gives written outputs their final names, named streams first and the main file last,
// so the main name appears only when everything is there. With `keepExisting` nothing is
// replaced: several names are checked first and numbered together when one is taken; a
// single name is simply tried, and taken the first free number when it exists. On
// failure what was placed is removed again, and *failedName says which name failed.
// kNoFreeNumber when every numbered name is taken.
constexpr int kNoFreeNumber = -1;
int PlaceOutputs(const SNAPSHOT_ENTRY* entry, int folderFd, const std::u16string& name,
                 std::vector<BufferedFile::Output>& outputs, bool keepExisting,
                 std::vector<std::string>& names, std::string& failedName) {
    names = OutputNames(entry, name, 0);
    auto numbered = [&] {
        int n = FirstFreeNumber([&](int k) { return AnyTaken(folderFd, OutputNames(entry, name, k)); });
        if (n >= 0) names = OutputNames(entry, name, n);
        return n >= 0;
    };
    if (keepExisting && outputs.size() > 1) {
        int t = AnyTaken(folderFd, names);
        if (t < 0 || (t > 0 && !numbered())) {
            failedName = names[0];
            return kNoFreeNumber;
        }
    }
    std::vector<BufferedFile::Output*> order;
    for (BufferedFile::Output& o : outputs)
        if (o.named) order.push_back(&o);
    for (BufferedFile::Output& o : outputs)
        if (!o.named) order.push_back(&o);
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> placed;
        int err = 0;
        for (BufferedFile::Output* o : order) {
            const std::string& to = o->named ? names[1 + o->stream] : names[0];
            err = o->anonymous ? LinkInto(folderFd, o->fd, to)
                               : RenameInto(folderFd, o->tempName, to, !keepExisting);
            if (err) {
                failedName = to;
                break;
            }
            if (!o->anonymous) o->tempName.clear();
            placed.push_back(to);
        }
        if (!err) return 0;
        for (const std::string& n : placed) ::unlinkat(folderFd, n.c_str(), 0);
        // A single name taken (before or meanwhile): the first free number, tried again.
        if (err == EEXIST && keepExisting && outputs.size() == 1 && attempt < 8) {
            if (numbered()) continue;
            return kNoFreeNumber;
        }
        return err;
    }
}

// Closes every output, removing temporary names left; for anonymous files the close is
// all it takes.
void DropOutputs(int folderFd, std::vector<BufferedFile::Output>& outputs) {
    for (BufferedFile::Output& o : outputs) {
        if (o.fd >= 0) ::close(o.fd);
        o.fd = -1;
        if (!o.tempName.empty()) ::unlinkat(folderFd, o.tempName.c_str(), 0);
        o.tempName.clear();
    }
}

// The files of placed outputs for a result: the main file, then the named streams in order.
std::vector<std::string> PlacedFiles(const std::string& folderShown, const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const std::string& n : names) files.push_back(Joined(folderShown, n));
    return files;
}

}  // namespace

WriteResult WriteRecoveredFileAt(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                                 int folderFd, const std::string& folderShown, const std::u16string& name,
                                 const WriteOptions& options) {
    WriteResult result;
    const std::string shownName = Joined(folderShown, Utf8(SafeComponent(name).c_str()));
    if (!api || !volume || !entry) {
        result.error = "nothing to write to " + shownName;
        return result;
    }
    ChunkPlan plan = PlanChunks(api, volume);
    if (plan.clusterSize == 0) {
        result.error = "cannot write " + shownName + ": the volume is not open";
        return result;
    }

    // The names as planned; a number is chosen when they are placed.
    const std::vector<std::string> planned = OutputNames(entry, name, 0);
    result.path = Joined(folderShown, planned[0]);

    // Room for the clusters to be written.
    uint64_t needed = 0, freeBytes = 0;
    if (!RoomFor(api, volume, entry, folderFd, options.space, &needed, &freeBytes)) {
        result.noSpace = true;
        result.error = "not enough free space for " + result.path + ": it needs " + std::to_string(needed) +
                       " bytes, " + std::to_string(freeBytes) + " are free";
        return result;
    }

    // A small file needs no more buffer than its largest stream: most recovered files are
    // small, and a 256 KiB buffer per file costs a mapping of its own.
    if (!IsEncrypted(entry)) {
        uint64_t largest = 1;
        for (const ENTRY_STREAM* s = entry->streams; s; s = s->next)
            largest = std::max<uint64_t>(largest, s->size > 0 ? uint64_t(s->size) : 0);
        uint64_t clusters = (largest - 1) / plan.clusterSize + 1;
        if (clusters < plan.clusters) {
            plan.clusters = uint32_t(clusters);
            plan.bufferBytes = size_t(clusters) * plan.clusterSize;
        }
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[plan.bufferBytes]);
    if (!buffer) {
        result.error = "cannot write " + result.path + ": out of memory";
        return result;
    }

    auto stop = [&options] { return options.stopRequested && options.stopRequested(); };
    std::vector<BufferedFile::Output> outputs;
    outputs.reserve(planned.size());
    BufferedFile::Output* current = nullptr;
    std::string currentName;
    FileSink fileSink;
    auto create = [&](bool named, size_t stream) {
        BufferedFile::Output out;
        out.named = named;
        out.stream = stream;
        int err = 0;
        out.fd = CreateTemporary(folderFd, out.tempName, err);
        if (out.fd < 0) {
            result.error = "cannot create a file in " +
                           (folderShown.empty() ? std::string(".") : folderShown) + ": " + SystemText(err);
            return false;
        }
        outputs.push_back(out);
        current = &outputs.back();
        currentName = named ? planned[1 + stream] : planned[0];
        fileSink = FileSink{};
        fileSink.fd = out.fd;
        return true;
    };
    auto sink = [&](const uint8_t* data, size_t length) {
        if (!fileSink.Put(data, length)) {
            result.error =
                "cannot write " + Joined(folderShown, currentName) + ": " + SystemText(fileSink.error);
            return false;
        }
        result.bytes += length;
        if (options.progress) options.progress(length);
        return true;
    };
    auto skip = [&](uint64_t length) {
        fileSink.Skip(length);
        result.bytes += length;
        if (options.progress) options.progress(length);
        return true;
    };
    const struct timespec times[2] = {TimeOf(entry->accessed), TimeOf(entry->modified)};
    auto finish = [&](bool ok) {
        if (ok && !fileSink.Finish()) {
            result.error =
                "cannot write " + Joined(folderShown, currentName) + ": " + SystemText(fileSink.error);
            ok = false;
        }
        if (ok) ::futimens(current->fd, times);
        if (::close(current->fd) != 0 && ok) {
            result.error = "cannot write " + Joined(folderShown, currentName) + ": " + SystemText(errno);
            ok = false;
        }
        current->fd = -1;
        return ok;
    };

    bool ok = true;
    if (IsEncrypted(entry)) {
        ok = create(false, 0);
        if (ok) {
            std::string why;
            ok = ExportEncrypted(api, volume, entry, buffer.get(), plan.bufferBytes, sink, stop, why,
                                 result.stopped);
            if (!ok && result.error.empty() && !why.empty()) result.error = why + " (" + result.path + ")";
            ok = finish(ok);
        }
    } else {
        // The unnamed stream's file is made even for an entry without one, so the name
        // reserved for the file exists afterwards.
        size_t named = 0;
        bool mainMade = false;
        for (ENTRY_STREAM* s = entry->streams; s && ok; s = s->next) {
            if (!s->name) {
                if (mainMade) continue;  // a second unnamed stream of a damaged entry
                mainMade = true;
            }
            if (!create(s->name != nullptr, s->name ? named++ : 0)) {
                ok = false;
                break;
            }
            std::string why;
            if (IsPlain(s))
                ok = CopyPlainStream(api, volume, s, plan, buffer.get(), sink, stop, skip, why,
                                     result.stopped);
            else
                ok = CopyStream(api, volume, s, plan, buffer.get(), sink, stop, why, result.stopped);
            if (!ok && result.error.empty() && !why.empty())
                result.error = why + " (" + Joined(folderShown, currentName) + ")";
            ok = finish(ok);
        }
        if (ok && !mainMade) ok = create(false, 0) && finish(true);
    }
    if (result.stopped && result.error.empty()) result.error = "stopped while writing " + result.path;

    // Complete: every temporary file takes its final name, the main file last.
    if (ok) {
        std::vector<std::string> names;
        std::string failedName;
        if (int err = PlaceOutputs(entry, folderFd, name, outputs, options.keepExisting, names, failedName)) {
            result.error = err == kNoFreeNumber
                               ? "cannot write " + shownName + ": no free numbered name"
                               : "cannot write " + Joined(folderShown, failedName) + ": " + SystemText(err);
            ok = false;
        } else {
            result.path = Joined(folderShown, names[0]);
            result.files = PlacedFiles(folderShown, names);
        }
    }
    if (!ok) {
        DropOutputs(folderFd, outputs);
        result.partialRemoved = !outputs.empty();
    }
    result.ok = ok;
    return result;
}

bool FitsInMemory(const SNAPSHOT_ENTRY* entry) {
    if (!entry || IsEncrypted(entry)) return false;
    uint64_t total = 0;
    for (const ENTRY_STREAM* s = entry->streams; s; s = s->next) {
        if (s->size < 0) return false;
        total += uint64_t(s->size);
        if (total > kBufferedFileMaxBytes) return false;
    }
    return true;
}

bool ReadBufferedFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, BufferedFile& file,
                      std::vector<uint8_t>& scratch) {
    file = BufferedFile{};
    file.times[0] = TimeOf(entry->accessed);
    file.times[1] = TimeOf(entry->modified);
    auto fail = [&](std::string why) {
        file.failure = BufferedFile::Failure::Read;
        file.failedOutput = file.outputs.empty() ? 0 : file.outputs.size() - 1;
        file.readError = std::move(why);
        return false;
    };
    ChunkPlan plan = PlanChunks(api, volume);
    if (plan.clusterSize == 0) return fail("the volume is not open");
    if (scratch.size() < plan.bufferBytes) scratch.resize(plan.bufferBytes);
    uint64_t total = 0;
    for (const ENTRY_STREAM* s = entry->streams; s; s = s->next)
        total += uint64_t(std::max<int64_t>(s->size, 0));
    file.data.reserve(size_t(total));
    auto never = [] { return false; };
    bool stopped = false;
    size_t named = 0;
    bool mainMade = false;
    for (ENTRY_STREAM* s = entry->streams; s; s = s->next) {
        if (!s->name) {
            if (mainMade) continue;  // a second unnamed stream of a damaged entry
            mainMade = true;
        }
        BufferedFile::Output out;
        out.named = s->name != nullptr;
        out.stream = out.named ? named++ : 0;
        file.outputs.push_back(std::move(out));
        BufferedFile::Output& o = file.outputs.back();
        auto sink = [&](const uint8_t* data, size_t length) {
            if (!AllZero(data, length)) {
                o.pieces.push_back({o.length, file.data.size(), length});
                file.data.insert(file.data.end(), data, data + length);
            }
            o.length += length;
            file.bytes += length;
            return true;
        };
        auto skip = [&](uint64_t length) {
            o.length += length;
            file.bytes += length;
            return true;
        };
        std::string why;
        bool ok = IsPlain(s)
                      ? CopyPlainStream(api, volume, s, plan, scratch.data(), sink, never, skip, why, stopped)
                      : CopyStream(api, volume, s, plan, scratch.data(), sink, never, why, stopped);
        if (!ok) return fail(why);
    }
    if (!mainMade) file.outputs.insert(file.outputs.begin(), BufferedFile::Output{});
    // The unnamed stream's output first, whatever the streams' order.
    std::stable_partition(file.outputs.begin(), file.outputs.end(),
                          [](const BufferedFile::Output& o) { return !o.named; });
    return true;
}

bool WriteBufferedFile(int folderFd, BufferedFile& file, std::atomic<bool>* anonymous) {
    auto fail = [&](BufferedFile::Failure what, size_t output, int err) {
        file.failure = what;
        file.failedOutput = output;
        file.errorCode = err;
        DropOutputs(folderFd, file.outputs);
        return false;
    };
    for (size_t i = 0; i < file.outputs.size(); ++i) {
        BufferedFile::Output& o = file.outputs[i];
        int err = 0;
        if (anonymous && anonymous->load(std::memory_order_relaxed)) {
            bool unsupported = false;
            o.fd = CreateAnonymous(folderFd, unsupported, err);
            o.anonymous = o.fd >= 0;
            if (o.fd < 0 && !unsupported) return fail(BufferedFile::Failure::Create, i, err);
            if (unsupported) anonymous->store(false, std::memory_order_relaxed);
        }
        if (o.fd < 0) {
            o.fd = CreateTemporary(folderFd, o.tempName, err);
            if (o.fd < 0) return fail(BufferedFile::Failure::Create, i, err);
        }
        uint64_t end = 0;
        for (const BufferedFile::Piece& p : o.pieces) {
            if (!WriteAllAt(o.fd, file.data.data() + p.offset, p.length, p.position, &err))
                return fail(BufferedFile::Failure::Write, i, err);
            end = p.position + p.length;
        }
        if (o.length > end && ::ftruncate(o.fd, off_t(o.length)) != 0)
            return fail(BufferedFile::Failure::Write, i, errno);
        ::futimens(o.fd, file.times);
        // A file with a temporary name is closed now (a late write error shows here); an
        // anonymous one stays open until it is linked.
        if (!o.anonymous) {
            int rc = ::close(o.fd);
            o.fd = -1;
            if (rc != 0) return fail(BufferedFile::Failure::Write, i, errno);
        }
    }
    return true;
}

WriteResult CommitBufferedFile(const SNAPSHOT_ENTRY* entry, int folderFd, const std::string& folderShown,
                               const std::u16string& name, BufferedFile& file) {
    WriteResult result;
    const std::vector<std::string> planned = OutputNames(entry, name, 0);
    result.path = Joined(folderShown, planned[0]);
    result.bytes = file.bytes;
    auto outputName = [&](size_t i) {
        if (i >= file.outputs.size()) return planned[0];
        const BufferedFile::Output& o = file.outputs[i];
        return o.named && 1 + o.stream < planned.size() ? planned[1 + o.stream] : planned[0];
    };
    switch (file.failure) {
        case BufferedFile::Failure::None:
            break;
        case BufferedFile::Failure::Read:
            result.error = file.readError + " (" + Joined(folderShown, outputName(file.failedOutput)) + ")";
            break;
        case BufferedFile::Failure::Create:
            result.error = "cannot create a file in " +
                           (folderShown.empty() ? std::string(".") : folderShown) + ": " +
                           SystemText(file.errorCode);
            break;
        case BufferedFile::Failure::Write:
            result.error = "cannot write " + Joined(folderShown, outputName(file.failedOutput)) + ": " +
                           SystemText(file.errorCode);
            break;
    }
    if (file.failure != BufferedFile::Failure::None) {
        DropOutputs(folderFd, file.outputs);
        result.partialRemoved = true;
        return result;
    }
    std::vector<std::string> names;
    std::string failedName;
    int err = PlaceOutputs(entry, folderFd, name, file.outputs, true, names, failedName);
    // An anonymous file's close comes after its link: a late write error then takes the
    // placed names away again.
    for (BufferedFile::Output& o : file.outputs) {
        if (o.fd < 0) continue;
        if (::close(o.fd) != 0 && !err) {
            err = errno;
            failedName = names[0];
            for (const std::string& n : names) ::unlinkat(folderFd, n.c_str(), 0);
        }
        o.fd = -1;
    }
    if (err) {
        result.error = err == kNoFreeNumber
                           ? "cannot write " + result.path + ": no free numbered name"
                           : "cannot write " + Joined(folderShown, failedName) + ": " + SystemText(err);
        DropOutputs(folderFd, file.outputs);
        result.partialRemoved = true;
        return result;
    }
    result.ok = true;
    result.path = Joined(folderShown, names[0]);
    result.files = PlacedFiles(folderShown, names);
    return result;
}

void DiscardBufferedFile(int folderFd, BufferedFile& file) { DropOutputs(folderFd, file.outputs); }

bool AnonymousFilesWork() {
    static const bool works = ::access("/proc/self/fd", F_OK) == 0;
    return works;
}

WriteResult WriteRecoveredFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry,
                               const std::string& path, const WriteOptions& options) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        WriteResult result;
        result.error = "cannot create " + path + ": " + SystemText(errno);
        return result;
    }
    WriteResult result =
        WriteRecoveredFileAt(api, volume, entry, fd, folder, platform::WideFromUtf8(name), options);
    ::close(fd);
    return result;
}

bool ReadWholeFile(const UndeleteApi* api, VolumeAccess* volume, SNAPSHOT_ENTRY* entry, void* buffer,
                   size_t size, size_t* written, std::string* error) {
    size_t placed = 0;
    auto done = [&](bool ok, const std::string& why) {
        if (written) *written = placed;
        if (!ok && error) *error = why;
        return ok;
    };
    if (!api || !volume || !entry) return done(false, "nothing to read");
    ChunkPlan plan = PlanChunks(api, volume);
    if (plan.clusterSize == 0) return done(false, "the volume is not open");
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[plan.bufferBytes]);
    if (!chunk) return done(false, "out of memory");
    uint8_t* out = static_cast<uint8_t*>(buffer);
    auto sink = [&](const uint8_t* data, size_t length) {
        size_t n = std::min(length, size - placed);
        if (n) std::memcpy(out + placed, data, n);
        placed += n;
        return true;
    };
    auto never = [] { return false; };
    std::string why;
    bool stopped = false;
    bool ok = true;
    if (IsEncrypted(entry)) {
        ok = ExportEncrypted(api, volume, entry, chunk.get(), plan.bufferBytes, sink, never, why, stopped);
    } else {
        for (ENTRY_STREAM* s = entry->streams; s && ok && placed < size; s = s->next)
            ok = CopyStream(api, volume, s, plan, chunk.get(), sink, never, why, stopped);
    }
    return done(ok, why);
}

}  // namespace app
