// Crafted records whose streams disagree with themselves: a resident value and a cluster
// map for the same stream (in one record or two, in either order), sizes near 2^63 or
// negative, run lists shorter or longer than the size, extents with a gap, sparse data and
// compression the reader cannot decode. Each is merged into an entry, rated and read back
// as the writer reads it; every read stays within the value and the buffer (the suite runs
// under AddressSanitizer) and the chance agrees with what can be read.
#include <gtest/gtest.h>

#include "engine/ntfs/recovery_rating.h"
#include "engine/snapshot/stream_reader.h"
#include "platform/last_error.h"
#include "snapshot/stream_test_support.h"
#include "tests/ntfs/ntfs_test_support.h"

using namespace ntfs_test;
using streamtest::PatternByte;
using streamtest::PatternImage;

namespace {

constexpr uint32_t kCb = PatternImage::kClusterBytes;  // 512
constexpr int64_t kMiB = 1024 * 1024;
constexpr int32_t kSlot = 10;

using Bytes = std::vector<uint8_t>;

// One record of the crafted file: its slot, and its bytes as on disk.
struct Record {
    int32_t slot;
    Bytes bytes;
};

RecordBuilder Base() {
    RecordBuilder b(1024, 0x0);  // deleted
    b.StandardInformation(0x20).FileName(5, u"f.bin");
    return b;
}
RecordBuilder Extension() { return RecordBuilder(1024, 0x0, kSlot); }

const Bytes kValue(80, 0xAB);
// 2048 clusters of 512 bytes (1 MiB) from cluster 16.
const Bytes kMiBRun = {0x22, 0x00, 0x08, 0x10, 0x00, 0x00};

struct Case {
    const char* what;
    std::vector<Record> records;  // applied in this order
    bool resident;                // the unnamed stream keeps the resident value
    int64_t size;
    int32_t chance;
    int64_t readable;  // bytes read back; a chunk that runs past the runs' end fails whole
    uint32_t error;    // the reader's last system error when it stops short
};

std::vector<Case> Cases() {
    return {
        {"resident 80 bytes, then a cluster map claiming 1 MiB in the same record",
         {{kSlot, Base().Resident(0x80, kValue).NonResident(0x80, 0, 2047, kMiB, kMiBRun).Build()}},
         true,
         80,
         CHANCE_EXCELLENT,
         80,
         0},
        {"a cluster map claiming 1 MiB, then resident 80 bytes in the same record",
         {{kSlot, Base().NonResident(0x80, 0, 2047, kMiB, kMiBRun).Resident(0x80, kValue).Build()}},
         true,
         80,
         CHANCE_EXCELLENT,
         80,
         0},
        {"resident in the base record, the cluster map in an extension record read later",
         {{kSlot, Base().Resident(0x80, kValue).Build()},
          {kSlot + 1, Extension().NonResident(0x80, 0, 2047, kMiB, kMiBRun).Build()}},
         true,
         80,
         CHANCE_EXCELLENT,
         80,
         0},
        {"the extension record's cluster map read before the base record's resident value",
         {{kSlot + 1, Extension().NonResident(0x80, 0, 2047, kMiB, kMiBRun).Build()},
          {kSlot, Base().Resident(0x80, kValue).Build()}},
         true,
         80,
         CHANCE_EXCELLENT,
         80,
         0},
        {"a size of 2^63 - 1 over two clusters",
         {{kSlot, Base().NonResident(0x80, 0, 1, INT64_MAX, {0x11, 0x02, 0x10, 0x00}).Build()}},
         false,
         INT64_MAX,
         CHANCE_POOR,
         0,
         ERROR_CLUSTERLOG_CORRUPT_CODE},
        {"a negative size is no size",
         {{kSlot, Base().NonResident(0x80, 0, 1, INT64_MIN, {0x11, 0x02, 0x10, 0x00}).Build()}},
         false,
         0,
         CHANCE_EXCELLENT,
         0,
         0},
        {"a run list shorter than the size",
         {{kSlot, Base().NonResident(0x80, 0, 3, 4 * kCb, {0x11, 0x02, 0x10, 0x00}).Build()}},
         false,
         4 * kCb,
         CHANCE_POOR,
         0,
         ERROR_CLUSTERLOG_CORRUPT_CODE},
        {"a run longer than the size: the clusters beyond it are not the file's",
         {{kSlot,
           Base().NonResident(0x80, 0, 3, kCb, {0x11, 0x04, 0x27, 0x00}).Build()}},  // 39-42, 40 in use
         false,
         kCb,
         CHANCE_EXCELLENT,
         kCb,
         0},
        {"two extents with a gap between them",
         {{kSlot, Base().NonResident(0x80, 0, 1, 5 * kCb, {0x11, 0x02, 0x10, 0x00}).Build()},
          {kSlot + 1, Extension().NonResident(0x80, 3, 4, 0, {0x11, 0x02, 0x14, 0x00}).Build()}},
         false,
         5 * kCb,
         CHANCE_POOR,
         0,
         ERROR_CLUSTERLOG_CORRUPT_CODE},
        {"1 MiB that is all sparse reads as zeros, and has no cluster to rate",
         {{kSlot, Base().NonResident(0x80, 0, 2047, kMiB, {0x02, 0x00, 0x08, 0x00}, u"", 0x8000).Build()}},
         false,
         kMiB,
         CHANCE_NONE,
         kMiB,
         0},
        {"a compression unit the reader cannot hold",
         {{kSlot, Base().NonResident(0x80, 0, 15, 16 * kCb, {0x11, 0x10, 0x10, 0x00}, u"", 0x1, 40).Build()}},
         false,
         16 * kCb,
         CHANCE_NONE,
         0,
         0},
        {"a compressed extent after a plain one",
         {{kSlot, Base().NonResident(0x80, 0, 1, 18 * kCb, {0x11, 0x02, 0x10, 0x00}).Build()},
          {kSlot + 1,
           Extension().NonResident(0x80, 2, 17, 0, {0x11, 0x10, 0x12, 0x00}, u"", 0x1, 4).Build()}},
         false,
         18 * kCb,
         CHANCE_NONE,
         0,
         ERROR_INVALID_PARAMETER_CODE},
    };
}

// Reads the stream as the writer does: chunks of at most 512 clusters into a buffer of
// exactly that many clusters, each chunk's bytes up to the size. The bytes read, and the
// last system error when the reader stopped short.
int64_t ReadAsTheWriterDoes(VolumeAccess* volume, ENTRY_STREAM* s, Bytes& data, uint32_t& error) {
    data.clear();
    error = 0;
    if (s->size <= 0) return 0;
    StreamReader* reader = OpenStream(volume, s);
    if (!reader) return 0;
    int64_t clustersLeft = ClustersCovering(s->size, kCb);
    int64_t bytesLeft = s->size;
    // Far more than any case holds: a size of 2^63 is read only as far as its runs go.
    while (bytesLeft > 0 && data.size() < size_t(4 * kMiB)) {
        const uint32_t k = uint32_t(std::min<int64_t>(clustersLeft, 512));
        Bytes buffer(size_t(k) * kCb);
        platform::SetLastError(0);
        if (!ReadStream(reader, buffer.data(), k)) {
            error = platform::GetLastError();
            break;
        }
        const int64_t b = std::min<int64_t>(int64_t(k) * kCb, bytesLeft);
        data.insert(data.end(), buffer.begin(), buffer.begin() + b);
        clustersLeft -= k;
        bytesLeft -= b;
    }
    CloseStream(reader);
    return int64_t(data.size());
}

TEST(DisagreeingStreams, MergeRateAndReadStaySound) {
    PatternImage image(2200);
    // 64 clusters: 0-7 and 40 in use, the rest free and claimed by no other file.
    std::vector<uint8_t> storage(16, 0);
    ntfs::ClusterStateMap map{storage.data(), storage.size()};
    for (uint64_t c = 0; c < 8; ++c) map.Set(c, ntfs::CLUSTER_IN_USE);
    map.Set(40, ntfs::CLUSTER_IN_USE);

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        VolumeAccess geometry;
        TableSnapshot snap(&geometry);
        for (const Record& r : c.records) {
            Bytes bytes = r.bytes;
            ASSERT_EQ(snap.ParseRecord(bytes.data(), r.slot), 1);
        }
        SNAPSHOT_ENTRY* e = snap.records[kSlot];
        ASSERT_NE(e, nullptr);
        ENTRY_STREAM* s = e->streams;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->next, nullptr);
        EXPECT_EQ(s->residentData != nullptr, c.resident);
        if (c.resident) {
            EXPECT_EQ(s->extents, nullptr);
        }
        EXPECT_EQ(s->size, c.size);

        EXPECT_EQ(ntfs::RateEntry(*e, map, kCb), c.chance);

        Bytes data;
        uint32_t error = 0;
        EXPECT_EQ(ReadAsTheWriterDoes(&image.volume, s, data, error), c.readable);
        EXPECT_EQ(error, c.error);
        if (c.resident) {
            EXPECT_EQ(data, kValue);
        }
    }
}

// A resident value longer than the caller's buffer is handed out a buffer at a time;
// without a volume (a reader that only walks) the whole value is copied.
TEST(DisagreeingStreams, ResidentValueLongerThanTheBufferComesInPieces) {
    PatternImage image(4);
    Bytes value(700);
    for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t(i * 7 + 3);
    streamtest::OwnedStream s = streamtest::OwnedStream::Resident(value);
    StreamReader r;
    ASSERT_EQ(r.Open(&image.volume, s.get()), 1);
    Bytes first(kCb), second(kCb), third(kCb, 0xEE);
    ASSERT_EQ(r.Read(first.data(), 1), 1);
    ASSERT_EQ(r.Read(second.data(), 1), 1);
    ASSERT_EQ(r.Read(third.data(), 1), 1);
    EXPECT_EQ(first, Bytes(value.begin(), value.begin() + kCb));
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 188), Bytes(value.begin() + kCb, value.end()));
    EXPECT_EQ(Bytes(second.begin() + 188, second.end()), Bytes(kCb - 188, 0));
    EXPECT_EQ(third, Bytes(kCb, 0));
}

// Two streams whose uncovered clusters together pass 2^64 do not wrap the rating back
// to "Excellent".
TEST(DisagreeingStreams, UncoveredClustersOfManyStreamsDoNotWrap) {
    std::vector<uint8_t> storage(16, 0);
    ntfs::ClusterStateMap map{storage.data(), storage.size()};
    SNAPSHOT_ENTRY* e = NewSnapshotEntry();
    e->attributes = ENTRY_DELETED;
    // With one-byte clusters: one free cluster, then 2^63 - 2, 2^63 - 2 and 4 clusters
    // that no run holds, 2^64 in all.
    AddStream(e, 1, {0x11, 0x01, 0x10, 0x00});
    AddStream(e, INT64_MAX, {0x01, 0x01, 0x00}, u"a");
    AddStream(e, INT64_MAX, {0x01, 0x01, 0x00}, u"b");
    AddStream(e, 5, {0x01, 0x01, 0x00}, u"c");
    EXPECT_EQ(ntfs::RateEntry(*e, map, 1), CHANCE_POOR);
    FreeSnapshotEntry(e);
}

}  // namespace
