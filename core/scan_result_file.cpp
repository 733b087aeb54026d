/*
 * Saves a finished scan's result nodes as a flat sequence of fixed-width little-endian fields and
 * loads them back. Encoder appends zero-filled fields to a byte vector, and Decoder reads them
 * while checking each one against the end of the data. AppendScanResultRecord writes one node with
 * its name chain, snapshot entry and streams, and DecodeRecord reads the same order back into
 * heap-allocated CHILD_LINK, ENTRY_NAME and SNAPSHOT_ENTRY records, which LoadedScanResult adopts
 * and frees. Writers put the bytes in a temporary file and rename it into place; the reader loads
 * a whole regular file and then decodes it.
 */
#include "core/scan_result_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "core/destination_rule.h"
#include "engine/little_endian.h"

namespace app {
namespace {

// The extent block of a stored stream: the first extent's numbers, each field named with
// its width; the references were pointers of the writing process, meaningless on disk and
// written as zeros, as is the rest of the kScanResultBlockBytes block.
struct scan_result_extent_block {
    uint8_t first_vcn[8];
    uint8_t last_vcn[8];
    uint8_t flags[4];
    uint8_t reference[4];
    uint8_t run_list_length[4];
    uint8_t compression_unit[4];
    uint8_t next_reference[4];
};
static_assert(sizeof(scan_result_extent_block) <= kScanResultBlockBytes);
// The struct holds only byte arrays, so it has no padding: 8 + 8 + 4 + 4 bytes come before
// run_list_length, which is what puts it at offset 24.
static_assert(offsetof(scan_result_extent_block, run_list_length) == 24);

// Each call appends exactly its field width to the caller's vector, so every record has a
// predictable size and any unused bytes in a field are zero.
class Encoder {
public:
    explicit Encoder(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U32(uint32_t v) { StoreLe32(Grow(4), v); }
    void U64(uint64_t v) { StoreLe64(Grow(8), v); }
    // A UTF-16LE text in a field of `bytes` bytes, terminated inside it, zeros after.
    void Text(std::u16string_view text, size_t bytes) {
        // FitToField keeps at most bytes/2 - 1 units, so at least one zero unit always ends the
        // text inside the field. A 260-byte field keeps at most 129 characters.
        std::u16string kept = FitToField(text, bytes / 2);
        uint8_t* field = Grow(bytes);
        for (size_t i = 0; i < kept.size(); ++i) StoreLe16(field + 2 * i, kept[i]);
    }
    // Copies at most `bytes` bytes, and the rest of the field stays zero. A null or empty block
    // still takes the full field width.
    void Block(const uint8_t* data, size_t length, size_t bytes) {
        uint8_t* field = Grow(bytes);
        if (data && length) std::memcpy(field, data, std::min(length, bytes));
    }

private:
    // `bytes` more zero bytes at the end; where they start.
    uint8_t* Grow(size_t bytes) {
        const size_t start = out_.size();
        out_.resize(start + bytes, 0);
        return out_.data() + start;
    }
    std::vector<uint8_t>& out_;
};

// Reads advance the offset only after Has succeeds, so offset_ never passes size_, and a failed
// read leaves the offset where it was.
class Decoder {
public:
    Decoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Offset() const { return offset_; }
    // Written as a subtraction instead of offset_ + n so that a very large n cannot wrap around
    // and pass the check.
    bool Has(size_t n) const { return n <= size_ - offset_; }
    bool U8(uint8_t& v) {
        if (!Has(1)) return false;
        v = data_[offset_++];
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Has(4)) return false;
        v = LoadLe32(data_ + offset_);
        offset_ += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool U64(uint64_t& v) {
        if (!Has(8)) return false;
        v = LoadLe64(data_ + offset_);
        offset_ += 8;
        return true;
    }
    // A UTF-16LE text field: up to its first zero character, or the whole field.
    bool Text(std::u16string& text, size_t bytes) {
        if (!Has(bytes)) return false;
        text.clear();
        // The whole field is checked first, then read up to the first zero unit. An odd trailing
        // byte is ignored. The offset still moves past the full field width.
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            const char16_t c = LoadLe16(data_ + offset_ + i);
            if (!c) break;
            text.push_back(c);
        }
        offset_ += bytes;
        return true;
    }
    bool Block(const uint8_t*& block, size_t bytes) {
        if (!Has(bytes)) return false;
        block = data_ + offset_;
        offset_ += bytes;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// A null chain writes a single 0 flag. Otherwise each stream starts with a 1 flag and ends with a
// flag saying whether another follows, so two streams give 1, …, 1, 1, …, 0, which is the loop
// DecodeStreams expects.
void EncodeStreams(Encoder& out, const ENTRY_STREAM* stream) {
    if (!stream) {
        out.U32(0);
        return;
    }
    for (; stream; stream = stream->next) {
        out.U32(1);
        out.U32(stream->name ? 1 : 0);
        if (stream->name) out.Text(stream->name, kScanResultNameBytes);
        out.U32(stream->residentData ? 1 : 0);
        if (stream->residentData) {
            // Resident bytes are capped at the 260-byte field. A zero or negative size copies
            // nothing, so the field is written as all zeros.
            size_t kept =
                stream->size > 0 ? size_t(std::min<int64_t>(stream->size, kScanResultBlockBytes)) : 0;
            out.Block(stream->residentData, kept, kScanResultBlockBytes);
        }
        out.U32(stream->extents ? 1 : 0);
        if (const STREAM_EXTENT* e = stream->extents) {
            // Zero-initialised, so the reference fields and the unused tail of the 260-byte block
            // go to disk as zeros.
            scan_result_extent_block block = {};
            StoreLe64(block.first_vcn, uint64_t(e->firstVcn));
            StoreLe64(block.last_vcn, uint64_t(e->lastVcn));
            StoreLe32(block.flags, e->flags);
            StoreLe32(block.run_list_length, e->runListLength);
            StoreLe32(block.compression_unit, e->compressionUnit);
            out.Block(reinterpret_cast<const uint8_t*>(&block), sizeof block, kScanResultBlockBytes);
        }
        out.U64(uint64_t(stream->size));
        out.U32(stream->next ? 1 : 0);
    }
}

// Reads each node's next pointer before freeing the node.
void FreeNames(ENTRY_NAME* n) {
    while (n) {
        ENTRY_NAME* next = n->next;
        std::free(n->name);
        std::free(n->shortName);
        std::free(n);
        n = next;
    }
}

void FreeLink(CHILD_LINK* link) {
    if (!link) return;
    if (link->entry) {
        // The entry's names are the link's chain; release them once.
        if (link->entry->names == link->name) link->name = nullptr;
        FreeSnapshotEntry(link->entry);
    }
    // The link's own chain is freed here when there is no entry or the entry did not share it. A
    // shared chain was set to null above.
    FreeNames(link->name);
    std::free(link);
}

// Reads a name chain; false when the data ends inside it (what was made is in `head`).
bool DecodeNames(Decoder& in, ENTRY_NAME*& head) {
    // Each node is linked in through `tail` before the next field is read, so a chain cut short is
    // still reachable from `head` and the caller can free it.
    ENTRY_NAME** tail = &head;
    uint32_t flag;
    if (!in.U32(flag)) return false;
    while (flag == 1) {
        std::u16string name, shortName;
        uint64_t parentRef;
        uint32_t next;
        if (!in.Text(name, kScanResultNameBytes) || !in.Text(shortName, kScanResultNameBytes) ||
            !in.U64(parentRef) || !in.U32(next))
            return false;
        ENTRY_NAME* n =
            NewEntryName(name.c_str(), shortName == name ? nullptr : shortName.c_str(), parentRef);
        if (!n) return false;
        *tail = n;
        tail = &n->next;
        if (next != 1) break;
        if (!in.U32(flag)) return false;
    }
    return true;
}

// Reads a stream chain into `entry`; false when the data ends inside it.
bool DecodeStreams(Decoder& in, SNAPSHOT_ENTRY* entry) {
    ENTRY_STREAM** tail = &entry->streams;
    uint32_t flag;
    if (!in.U32(flag)) return false;
    while (flag == 1) {
        uint32_t nameFlag, residentFlag, extentFlag, next;
        std::u16string name;
        const uint8_t* resident = nullptr;
        const uint8_t* block = nullptr;
        uint64_t size;
        // Only a flag of exactly 1 means a field follows. Any other value means the field is
        // absent, and nothing more is read for it.
        if (!in.U32(nameFlag) || (nameFlag == 1 && !in.Text(name, kScanResultNameBytes))) return false;
        if (!in.U32(residentFlag) || (residentFlag == 1 && !in.Block(resident, kScanResultBlockBytes)))
            return false;
        if (!in.U32(extentFlag) || (extentFlag == 1 && !in.Block(block, kScanResultBlockBytes))) return false;
        if (!in.U64(size) || !in.U32(next)) return false;
        ENTRY_STREAM* s = NewEntryStream(nameFlag == 1 ? name.c_str() : nullptr);
        if (!s) return false;
        *tail = s;
        tail = &s->next;
        s->size = int64_t(size);
        if (resident) {
            // The whole field, so a reader never runs past it whatever the stored size says.
            s->residentData = static_cast<uint8_t*>(std::malloc(kScanResultBlockBytes));
            if (!s->residentData) return false;
            std::memcpy(s->residentData, resident, kScanResultBlockBytes);
        }
        if (block) {
            // The stored numbers without a run list: the clusters are not known from the file.
            const auto& stored = *reinterpret_cast<const scan_result_extent_block*>(block);
            s->extents =
                NewStreamExtent(int64_t(LoadLe64(stored.first_vcn)), int64_t(LoadLe64(stored.last_vcn)),
                                LoadLe32(stored.flags), nullptr, 0, LoadLe32(stored.compression_unit));
            if (!s->extents) return false;
        }
        if (next != 1) break;
        if (!in.U32(flag)) return false;
    }
    return true;
}

// A recycled node's original name is written as an extra first name whose short-name field
// holds this tag and the deletion time in 16 hexadecimal digits ("recycled:01d7...").
// No real short name holds a ":", and a reader that knows nothing of it shows the original
// name, as the first name of the link.
constexpr std::u16string_view kRecycledTag = u"recycled:";

// Writes 16 lowercase hex digits, most significant nibble first (shift 60 down to 0). For example,
// a value of 0x1F gives "recycled:000000000000001f".
std::u16string RecycledTagText(const FILETIME& deleted) {
    static const char16_t digits[] = u"0123456789abcdef";
    std::u16string text(kRecycledTag);
    uint64_t v = FileTimeToU64(deleted);
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(v >> shift) & 0xF];
    return text;
}

bool ParseRecycledTag(const WCHAR* text, FILETIME& deleted) {
    if (!text) return false;
    std::u16string_view t(text);
    // The text must be exactly the tag plus 16 characters. Only 0-9 and a-f are accepted, so
    // uppercase hex fails.
    if (t.size() != kRecycledTag.size() + 16 || t.substr(0, kRecycledTag.size()) != kRecycledTag)
        return false;
    uint64_t v = 0;
    for (char16_t c : t.substr(kRecycledTag.size())) {
        int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | uint64_t(d);
    }
    deleted = U64ToFileTime(v);
    return true;
}

// Takes a recycled node's extra first name off the chain into the node.
void TakeRecycledName(FileNodeInfo& node, CHILD_LINK& link) {
    ENTRY_NAME* first = link.name;
    FILETIME deleted{};
    // The name is taken only when there are at least two names, the first is non-empty and its
    // short name parses as the tag. Otherwise the chain is left as read.
    if (!first || !first->next || !first->name || !first->name[0] ||
        !ParseRecycledTag(first->shortName, deleted))
        return;
    node.recycled = true;
    // What a recycled folder held keeps its own name.
    if (!first->next->name || std::u16string_view(first->name) != std::u16string_view(first->next->name))
        node.shownName = first->name;
    node.deleted = deleted;
    // The tagged name is detached alone and freed, so the link's chain again starts at the real
    // first name.
    link.name = first->next;
    first->next = nullptr;
    FreeNames(first);
}

// One node record; false when the data ends inside it (nothing of it is kept then).
bool DecodeRecord(Decoder& in, LoadedScanResult& result) {
    FileNodeInfo node;
    uint8_t saved;
    uint32_t linkFlag;
    if (!in.Text(node.folderPath, kScanResultFolderPathBytes) || !in.I32(node.number) || !in.I32(node.row) ||
        !in.I32(node.chance) || !in.U8(saved) || !in.U32(linkFlag))
        return false;
    node.saved = saved != 0;
    node.row = -1;  // the row of the run that wrote the file means nothing now
    if (linkFlag != 1) {
        // A node without a link ends here.
        result.nodes.push_back(std::move(node));
        return true;
    }
    // calloc leaves name and entry null, so FreeLink can release a link that was only partly
    // filled in.
    auto* link = static_cast<CHILD_LINK*>(std::calloc(1, sizeof(CHILD_LINK)));
    if (!link) return false;
    bool whole = DecodeNames(in, link->name);
    // Done only on a whole name chain, so the recycled tag is never taken from a chain that ends
    // early.
    if (whole) TakeRecycledName(node, *link);
    uint32_t entryFlag = 0, present = 0;
    whole = whole && in.U32(entryFlag);
    if (whole && entryFlag == 1) {
        whole = in.U32(present);
        if (whole && present == 1) {
            SNAPSHOT_ENTRY* e = NewSnapshotEntry();
            uint64_t times[3];
            // The entry is attached before its fields are read, so a failure part-way still frees
            // it through FreeLink. A null entry makes `whole` false.
            link->entry = e;
            whole = e && in.I32(e->isDirectory) && in.U32(e->attributes) && in.I32(e->chance) &&
                    in.U64(times[0]) && in.U64(times[1]) && in.U64(times[2]) && in.I32(e->childCount) &&
                    DecodeStreams(in, e);
            if (e) {
                // Set even when reading failed, so FreeLink sees the shared chain and frees it
                // once, through the entry.
                e->names = link->name;
                // The children themselves are not stored; a count without them would
                // invite a walk into nothing.
                e->children = nullptr;
                e->childCount = 0;
                if (whole) {
                    e->created = U64ToFileTime(times[0]);
                    e->accessed = U64ToFileTime(times[1]);
                    e->modified = U64ToFileTime(times[2]);
                }
            }
        }
    }
    if (!whole) {
        FreeLink(link);
        return false;
    }
    // The link is adopted only after it was read whole, and the node is kept only then.
    result.Adopt(link);
    node.link = link;
    result.nodes.push_back(std::move(node));
    return true;
}

}  // namespace

// The cut is the first NUL or the end of the text, then at most units - 1. For example, "abc" with
// units 3 keeps "ab", and units 0 gives an empty string.
std::u16string FitToField(std::u16string_view text, size_t units) {
    size_t end = text.find(u'\0');
    if (end == std::u16string_view::npos) end = text.size();
    if (units == 0) return {};
    end = std::min(end, units - 1);
    // When the kept part would end on a high surrogate and more text follows, that unit is dropped
    // as well, so half a pair is never kept.
    if (end > 0 && end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
    return std::u16string(text.substr(0, end));
}

void AppendScanResultRecord(std::vector<uint8_t>& bytes, const FileNodeInfo& node) {
    Encoder out(bytes);
    out.Text(node.folderPath, kScanResultFolderPathBytes);
    out.U32(uint32_t(node.number));
    // Written as is, although DecodeRecord sets the row to -1 when it reads it back.
    out.U32(uint32_t(node.row));
    out.U32(uint32_t(node.chance));
    out.U8(node.saved ? 1 : 0);
    out.U32(node.link ? 1 : 0);
    if (!node.link) return;
    // A link without names writes a single 0 flag, which DecodeNames reads as an empty chain.
    if (!node.link->name) {
        out.U32(0);
    } else {
        if (node.recycled) {
            // A recycled node gets an extra first name: its shown name, the tag as short name, and
            // the real first name's parentRef. Its next flag of 1 continues into the real chain.
            out.U32(1);
            out.Text(node.Name(), kScanResultNameBytes);
            out.Text(RecycledTagText(node.deleted), kScanResultNameBytes);
            out.U64(node.link->name->parentRef);
            out.U32(1);
        }
        for (const ENTRY_NAME* n = node.link->name; n; n = n->next) {
            // A null name is written as an empty text. A null short name repeats the name, which
            // the decoder turns back into null.
            const WCHAR* name = n->name ? n->name : u"";
            out.U32(1);
            out.Text(name, kScanResultNameBytes);
            out.Text(n->shortName ? n->shortName : name, kScanResultNameBytes);
            out.U64(n->parentRef);
            out.U32(n->next ? 1 : 0);
        }
    }
    // The entry flag is always 1 when a link exists. The presence flag that follows says whether
    // entry fields follow.
    out.U32(1);
    const SNAPSHOT_ENTRY* e = node.link->entry;
    out.U32(e ? 1 : 0);
    if (!e) return;
    out.U32(uint32_t(e->isDirectory));
    out.U32(e->attributes);
    out.U32(uint32_t(e->chance));
    out.U64(FileTimeToU64(e->created));
    out.U64(FileTimeToU64(e->accessed));
    out.U64(FileTimeToU64(e->modified));
    // Stored, but the loader discards it and sets the count to 0, since the children are not
    // stored.
    out.U32(uint32_t(e->childCount));
    EncodeStreams(out, e->streams);
}

std::vector<uint8_t> EncodeScanResult(std::u16string_view volumePath,
                                      const std::vector<const FileNodeInfo*>& nodes) {
    std::vector<uint8_t> bytes;
    Encoder(bytes).Text(volumePath, kScanResultHeaderBytes);
    for (const FileNodeInfo* node : nodes) {
        // Null node pointers are skipped without writing a record.
        if (node) AppendScanResultRecord(bytes, *node);
    }
    return bytes;
}

// Frees each adopted link together with its names and entry.
LoadedScanResult::~LoadedScanResult() {
    for (CHILD_LINK* link : links_) FreeLink(link);
}

// A linear search over the adopted links.
bool LoadedScanResult::Owns(const SNAPSHOT_ENTRY* entry) const {
    if (!entry) return false;
    return std::any_of(links_.begin(), links_.end(),
                       [entry](const CHILD_LINK* l) { return l->entry == entry; });
}

void LoadedScanResult::Adopt(CHILD_LINK* link) { links_.push_back(link); }

std::unique_ptr<LoadedScanResult> DecodeScanResult(const uint8_t* data, size_t size) {
    auto result = std::make_unique<LoadedScanResult>();
    // Null data is treated as empty input, so nothing is ever read through the null pointer.
    if (!data) size = 0;
    Decoder in(data, size);
    if (!in.Text(result->volumePath, kScanResultHeaderBytes)) {
        // Empty input is not reported as cut short. Between 1 and 259 bytes is.
        result->cutShort = size > 0;
        return result;
    }
    result->bytesUsed = in.Offset();
    while (in.Offset() < size) {
        if (!DecodeRecord(in, *result)) {
            result->cutShort = true;
            break;
        }
        // Updated only after a whole record, so it always marks the end of the last complete
        // record.
        result->bytesUsed = in.Offset();
    }
    return result;
}

bool NeedsVolumeData(const SNAPSHOT_ENTRY* loaded) {
    if (!loaded) return false;
    for (const ENTRY_STREAM* s = loaded->streams; s; s = s->next) {
        // Empty streams need no data. Any other stream needs the volume when it is not resident,
        // has a negative size, or is larger than the 260 bytes kept.
        if (s->size == 0) continue;
        if (!s->residentData || s->size < 0 || s->size > int64_t(kScanResultBlockBytes)) return true;
    }
    return false;
}

namespace {

// Retries on EINTR and continues after partial writes. A write of 0 bytes is turned into ENOSPC,
// so the caller's strerror has a reason to show.
bool WriteAllTo(int fd, const uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string FolderShown(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

bool WriteScanResultFileAt(int folderFd, const std::string& folderShown, const std::string& fileName,
                           std::u16string_view volumePath, const std::vector<const FileNodeInfo*>& nodes,
                           std::string& error) {
    const std::string shown = folderShown + "/" + fileName;
    // Only a single path component is accepted, so the temporary name and the rename stay inside
    // folderFd.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        error = "cannot create " + shown + ": not a file name";
        return false;
    }
    std::vector<uint8_t> bytes = EncodeScanResult(volumePath, nodes);
    // A new private file under a temporary name: never an existing file, never through a link.
    std::random_device random;
    std::string temporary;
    int fd = -1;
    // Up to 100 random hidden names are tried. The loop retries only when a name already exists
    // (EEXIST); any other error stops it.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + fileName + "." + std::to_string(random()) + ".part";
        fd =
            ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create " + shown + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteAllTo(fd, bytes.data(), bytes.size());
    // Saved before close, which can change errno.
    int savedErrno = errno;
    // A close failure counts only when the writes succeeded, so the first error is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    // Complete: it takes its name (replacing the name's entry, a link itself and not what
    // it points at).
    if (ok && ::renameat(folderFd, temporary.c_str(), folderFd, fileName.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        error = "cannot write " + shown + ": " + std::strerror(savedErrno);
        ::unlinkat(folderFd, temporary.c_str(), 0);
    }
    return ok;
}

bool WriteScanResultFile(const std::string& path, std::u16string_view volumePath,
                         const std::vector<const FileNodeInfo*>& nodes, std::string& error) {
    const size_t slash = path.rfind('/');
    // For example, "/x" gives folder "/" and name "x", while "a" gives no folder and is opened as
    // ".". A trailing slash leaves an empty name, which WriteScanResultFileAt refuses.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteScanResultFileAt(folderFd, FolderShown(folder), name, volumePath, nodes, error);
    ::close(folderFd);
    return ok;
}

bool ExportScanResultFile(const std::string& folder, const std::string& fileName,
                          const std::string& scannedVolume, std::u16string_view volumePath,
                          const std::vector<const FileNodeInfo*>& nodes, std::string& error) {
    // No check is made when scannedVolume is empty. Otherwise, any non-empty reason from
    // DestinationConflict refuses the write.
    auto conflict = [&](const std::string& where) {
        if (scannedVolume.empty()) return false;
        std::string why = DestinationConflict(scannedVolume, where);
        if (why.empty()) return false;
        error = "refusing to write the scan result into " + FolderShown(folder) + ": " + why;
        return true;
    };
    if (conflict(folder.empty() ? "." : folder)) return false;
    // The folder is made with mode 0700. An existing entry is accepted here, and the open below
    // decides whether it is usable.
    if (!folder.empty() && ::mkdirat(AT_FDCWD, folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // O_NOFOLLOW and O_DIRECTORY make a link or a non-folder at the last component fail, with
    // ELOOP or ENOTDIR.
    int folderFd = ::openat(AT_FDCWD, folder.empty() ? "." : folder.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        error = "cannot open the folder " + FolderShown(folder) + ": " +
                (errno == ELOOP || errno == ENOTDIR ? std::string("it is a link or not a folder")
                                                    : std::strerror(errno));
        return false;
    }
    // Checked again on the folder as opened, in case it changed on the way.
    if (conflict("/proc/self/fd/" + std::to_string(folderFd))) {
        ::close(folderFd);
        return false;
    }
    bool ok = WriteScanResultFileAt(folderFd, FolderShown(folder), fileName, volumePath, nodes, error);
    ::close(folderFd);
    return ok;
}

std::unique_ptr<LoadedScanResult> ReadScanResultFile(const std::string& path, std::string& error,
                                                     uint64_t maxBytes) {
    // Non-blocking, so a FIFO or a device planted under the name cannot hold the open; only a
    // regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    // The size is compared before any allocation. The default limit is 2^31 bytes.
    if (uint64_t(st.st_size) > maxBytes) {
        error = "cannot read " + path + ": the file is too large (" + std::to_string(st.st_size) + " bytes)";
        ::close(fd);
        return nullptr;
    }
    // What the file held when opened; a file that grows meanwhile is read to that size.
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // EAGAIN can come from the non-blocking open, so it is retried like EINTR.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        // A file that shrank ends the read early, and the buffer is cut to the bytes actually
        // read.
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    bytes.resize(got);
    return DecodeScanResult(bytes.data(), bytes.size());
}

}  // namespace app
