// The unreadable list merges what it is given and answers overlap questions exactly at
// the edges; the ddrescue map parser takes every area not rescued and refuses what is
// not a map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ddrescue_map.h"
#include "platform/unreadable_ranges.h"

namespace {

using platform::ByteRange;

// Ranges are half-open [begin, end): one ending where another begins merges with it, and the list
// stays sorted by begin.
TEST(UnreadableRanges, MergesTouchingAndOverlappingRanges) {
    platform::UnreadableRanges ranges;
    EXPECT_FALSE(ranges.Any());
    // An empty list touches nothing, even a span covering the whole 64-bit range.
    EXPECT_FALSE(ranges.Touches(0, UINT64_MAX));
    ranges.Add(1024, 1536);
    ranges.Add(4096, 4608);
    ranges.Add(1536, 2048);  // adjoins the first
    ranges.Add(4000, 4100);  // overlaps the second
    ranges.Add(9000, 9000);  // empty: ignored
    ranges.Add(0, 10);
    EXPECT_EQ(ranges.All(), (std::vector<ByteRange>{{0, 10}, {1024, 2048}, {4000, 4608}}));
    // Sum of the merged lengths: 10 for [0,10), 1024 for [1024,2048) and 608 for [4000,4608).
    EXPECT_EQ(ranges.TotalBytes(), 10u + 1024 + 608);
    ranges.Add(5, 5000);  // swallows everything after it
    EXPECT_EQ(ranges.All(), (std::vector<ByteRange>{{0, 5000}}));
}

// Touches and Within take a start and a length; Within returns only the parts of stored ranges
// inside that span, clipped to it.
TEST(UnreadableRanges, OverlapQuestionsAreExactAtTheEdges) {
    platform::UnreadableRanges ranges;
    ranges.Add(1024, 1536);
    ranges.Add(8192, 8704);
    struct Case {
        uint64_t begin, length;
        bool touches;
        std::vector<ByteRange> within;
    };
    // The span [0,1024) ends exactly where the first range starts, and 1536+6656 ends at 8192, so
    // both fall in gaps; a zero length touches nothing, and a span whose end would pass 2^64 is
    // expected to touch nothing either.
    const std::vector<Case> cases = {
        {0, 1024, false, {}},
        {0, 1025, true, {{1024, 1025}}},
        {1535, 1, true, {{1535, 1536}}},
        {1536, 6656, false, {}},
        {1000, 8000, true, {{1024, 1536}, {8192, 8704}}},
        {8704, 0, false, {}},
        {UINT64_MAX - 5, 100, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + "+" + std::to_string(c.length));
        EXPECT_EQ(ranges.Touches(c.begin, c.length), c.touches);
        EXPECT_EQ(ranges.Within(c.begin, c.length), c.within);
    }
}

// Only + marks a rescued area; -, /, * and ? all count as unreadable, and neighbouring unreadable
// areas merge: 0x100000+0x200 meets 0x100200, whose 0x400 bytes end at 0x100600. The first
// non-comment line is the current-position line, not a block.
TEST(DdrescueMap, EveryAreaNotRescuedIsUnreadable) {
    const std::string map =
        "# Mapfile. Created by GNU ddrescue version 1.27\n"
        "# Command line: ddrescue /dev/sdb disk.img disk.map\n"
        "# current_pos  current_status  current_pass\n"
        "0x00120000     +               1\n"
        "#      pos        size  status\n"
        "0x00000000  0x00100000  +\n"
        "0x00100000  0x00000200  -\n"
        "0x00100200  0x00000400  /\n"
        "0x00100600  0x0000FA00  +\n"
        "0x00110000  0x00001000  *\n"
        "0x00111000  0x00000200  ?\n"
        "0x00111200  0x000EEE00  +   # trailing comment\n";
    std::vector<ByteRange> bad;
    std::string error;
    ASSERT_TRUE(platform::ParseDdrescueMap(map, bad, error)) << error;
    EXPECT_EQ(bad, (std::vector<ByteRange>{{0x100000, 0x100600}, {0x110000, 0x111200}}));
}

TEST(DdrescueMap, DecimalNumbersAndAFullyRescuedMap) {
    // The list starts non-empty to show that the parser replaces its contents; the status line may
    // omit the pass field, and numbers may be decimal.
    std::vector<ByteRange> bad{{1, 2}};
    std::string error;
    ASSERT_TRUE(platform::ParseDdrescueMap("0 +\n0 1048576 +\n", bad, error)) << error;
    EXPECT_TRUE(bad.empty());
    ASSERT_TRUE(platform::ParseDdrescueMap("0 ? 1\n0 512 +\n512 512 -\n", bad, error)) << error;
    EXPECT_EQ(bad, (std::vector<ByteRange>{{512, 1024}}));
}

TEST(DdrescueMap, WhatIsNotAMapIsRefused) {
    const std::vector<std::string> texts = {
        "",
        "# only comments\n",
        "0x0 +\n",                              // no block lines
        "0x0 +\n0x0 0x200\n",                   // missing status
        "0x0 +\n0x0 0x200 x\n",                 // unknown status
        "0x0 +\n0x0 zz +\n",                    // not a number
        "0x0 +\n0x400 0x200 +\n0x0 0x200 -\n",  // goes backwards
        "0x0 +\n0xFFFFFFFFFFFFFFFF 0x2 -\n",    // leaves the 64-bit range
        "0x0 +\n0x10000000000000000 0x2 -\n",   // number too large
        "hello world\n",
    };
    // Every refusal has to come with an error text.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<ByteRange> bad;
        std::string error;
        EXPECT_FALSE(platform::ParseDdrescueMap(text, bad, error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<ByteRange> bad;
    std::string error;
    // A missing file fails with the system's error text in error.
    EXPECT_FALSE(platform::ReadDdrescueMap("/nonexistent/map", bad, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
