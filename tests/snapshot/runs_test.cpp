// The one decoder of mapping-pairs run lists: runs with their first VCN, LCN, length and
// sparseness, extents joined or broken, malformed run lists with their error, and sums of
// sizes that saturate instead of wrapping.
#include <gtest/gtest.h>

#include "engine/snapshot/runs.h"
#include "engine/snapshot/stream_size.h"
#include "snapshot/stream_test_support.h"

using namespace streamtest;

namespace {

// One run as a case expects it. Sparse runs carry kSparseLcn (S below) as their cluster, so the
// sparse flag and the cluster must agree for a match.
struct Expected {
    int64_t firstVcn, lcn, length;
    bool sparse;
};

bool operator==(const DataRun& r, const Expected& e) {
    return r.firstVcn == e.firstVcn && r.lcn == e.lcn && r.length == e.length && r.sparse == e.sparse;
}

struct RunsCase {
    const char* what;
    std::vector<ExtentSpec> extents;
    std::vector<Expected> runs;
    // The code Error() reports once Next has returned false. In these cases it is 5029 where the
    // runs stop at the end of the last extent or at a VCN gap. It is 111 where the bytes are
    // malformed or there are no extents.
    uint32_t error;  // why the runs end
};

TEST(RunCursor, DecodesEveryRunOnceWithItsPlace) {
    const int64_t S = kSparseLcn;
    // A header byte gives the count of length bytes in its low nibble and of delta bytes in its
    // high nibble, as EncodeRunList writes them. In the first case, 0x11 0x04 0x0A is 4 clusters
    // at 10. Then 0x01 0x02 has no delta bytes, so it is 2 sparse clusters. Then 0x11 0x03 0xFB
    // adds -5 to 10, giving 3 clusters at 5 from VCN 6. In the saturating case, the INT64_MAX-long
    // sparse run would push the next first VCN past the largest value, so it stays at INT64_MAX.
    const std::vector<RunsCase> cases = {
        {"plain, sparse and a negative delta",
         {{0, 8, {0x11, 0x04, 0x0A, 0x01, 0x02, 0x11, 0x03, 0xFB, 0x00}}},
         {{0, 10, 4, false}, {4, S, 2, true}, {6, 5, 3, false}},
         5029},
        {"all-zero delta bytes are sparse and leave the cluster where it was",
         {{0, 3, {0x11, 0x01, 0x05, 0x21, 0x02, 0x00, 0x00, 0x11, 0x01, 0x01, 0x00}}},
         {{0, 5, 1, false}, {1, S, 2, true}, {3, 6, 1, false}},
         5029},
        {"the second extent counts from cluster 0 and goes on at the next VCN",
         {{0, 1, {0x11, 0x02, 0x20, 0x00}}, {2, 3, {0x11, 0x02, 0x05, 0x00}}},
         {{0, 32, 2, false}, {2, 5, 2, false}},
         5029},
        {"an extent that does not continue at lastVcn + 1 ends the runs",
         {{0, 1, {0x11, 0x02, 0x20, 0x00}}, {3, 4, {0x11, 0x02, 0x05, 0x00}}},
         {{0, 32, 2, false}},
         5029},
        {"an eight-byte length of 2^63 - 1",
         {{0, 0, {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}}},
         {{0, S, INT64_MAX, true}},
         5029},
        {"VCNs saturate instead of wrapping",
         {{0, 0, {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x11, 0x01, 0x07, 0x00}}},
         {{0, S, INT64_MAX, true}, {INT64_MAX, 7, 1, false}},
         5029},
        {"run list without its end byte", {{0, 1, {0x11, 0x02, 0x0A}}}, {{0, 10, 2, false}}, 111},
        {"header announces more bytes than remain", {{0, 1, {0x31, 0x02, 0x0A}}}, {}, 111},
        {"length field wider than 64 bits", {{0, 1, {0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00}}}, {}, 111},
        {"negative length", {{0, 1, {0x18, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00}}}, {}, 111},
        {"next extent with an empty run list",
         {{0, 1, {0x11, 0x02, 0x0A, 0x00}}, {2, 3, {}}},
         {{0, 10, 2, false}},
         111},
        {"no extents at all", {}, {}, 111},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        OwnedStream s(tc.extents);
        RunCursor cursor(s.get());
        // The cap of 16 runs keeps a cursor that never ends from hanging the test; the size check
        // then fails instead.
        std::vector<DataRun> got;
        DataRun run;
        while (got.size() < 16 && cursor.Next(&run)) got.push_back(run);
        ASSERT_EQ(got.size(), tc.runs.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == tc.runs[i]) << "run " << i;
        EXPECT_EQ(cursor.Error(), tc.error);
    }
}

// Both a resident stream and a null stream yield no run. Reset rewinds to the first run: the
// single run of 3 clusters at 0x40 comes back, and NextVcn is then 0 + 3.
TEST(RunCursor, ResidentStreamsHaveNoRunsAndResetStartsOver) {
    OwnedStream resident = OwnedStream::Resident({1, 2, 3});
    RunCursor none(resident.get());
    DataRun run;
    EXPECT_FALSE(none.Next(&run));
    EXPECT_FALSE(RunCursor(nullptr).Next(&run));

    OwnedStream s({{0, 2, {0x11, 0x03, 0x40, 0x00}}});
    RunCursor cursor(s.get());
    ASSERT_TRUE(cursor.Next(&run));
    EXPECT_FALSE(cursor.Next(&run));
    cursor.Reset(s.get());
    ASSERT_TRUE(cursor.Next(&run));
    EXPECT_EQ(run.lcn, 64);
    EXPECT_EQ(cursor.NextVcn(), 3);
}

// Sizes below zero add nothing ({-5, 7} gives 7), and a sum past INT64_MAX stops there instead of
// wrapping. A null entry totals 0.
TEST(StreamSizes, SumsSaturateAtTheLargestSize) {
    struct Case {
        std::vector<int64_t> sizes;
        int64_t total;
    } cases[] = {
        {{}, 0},
        {{1, 2, 3}, 6},
        {{INT64_MAX, INT64_MAX, 3}, INT64_MAX},
        {{INT64_MAX - 1, 1}, INT64_MAX},
        {{INT64_MAX - 1, 2}, INT64_MAX},
        {{-5, 7}, 7},
        {{INT64_MIN, 4}, 4},
    };
    for (const Case& c : cases) {
        SNAPSHOT_ENTRY* e = NewSnapshotEntry();
        // Appending through a pointer to the last next field keeps the streams in the order of the
        // sizes.
        ENTRY_STREAM** tail = &e->streams;
        for (int64_t size : c.sizes) {
            *tail = NewEntryStream(nullptr);
            (*tail)->size = size;
            tail = &(*tail)->next;
        }
        EXPECT_EQ(TotalStreamBytes(e), c.total);
        FreeSnapshotEntry(e);
    }
    EXPECT_EQ(TotalStreamBytes(nullptr), 0);
}

}  // namespace
