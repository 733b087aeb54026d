// The preview's read and its caps: the size of streams that claim more than any volume
// holds is held, not wrapped; the read stops when its buffer is full whatever the streams
// claim, and on cancel; the text shown is cut at its character and line caps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/preview_format.h"
#include "core/preview_read.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "snapshot_tree.h"
#include "support/fixtures.h"

namespace {

// Only the address of kModule is used, passed to InitializeEngine.
const char kModule = 0;
constexpr int64_t kHuge = INT64_MAX;  // 2^63 - 1

// Frees the entry's streams first, then appends one unnamed stream per size through a pointer to
// the last next link. This keeps the list in the order of the sizes.
void SetSizes(SNAPSHOT_ENTRY* e, std::initializer_list<int64_t> sizes) {
    while (ENTRY_STREAM* s = e->streams) {
        e->streams = s->next;
        FreeEntryStream(s);
    }
    ENTRY_STREAM** tail = &e->streams;
    for (int64_t size : sizes) {
        ENTRY_STREAM* s = NewEntryStream(nullptr);
        s->size = size;
        *tail = s;
        tail = &s->next;
    }
}

// Two kHuge streams sum to 2^64 - 2, which still fits in uint64_t. Adding 3 passes 2^64, so the
// total stops at UINT64_MAX instead.
TEST(PreviewRead, SizeOfStreamsIsHeldAtTheLargestValueInsteadOfWrapping) {
    struct Case {
        std::initializer_list<int64_t> sizes;
        uint32_t attributes;
        uint64_t size;
    } cases[] = {
        {{kHuge, kHuge, 3}, 0, UINT64_MAX},  // would wrap to 1
        {{kHuge, kHuge}, 0, uint64_t(kHuge) * 2},
        {{5, 7, -4}, 0, 12},  // a damaged negative size counts nothing
        {{kHuge}, FILE_ATTR_ENCRYPTED, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        testtree::Tree t;
        SNAPSHOT_ENTRY* e = t.File(u"x.bin", 1);
        // SetSizes replaces whatever stream t.File made, so only the sizes of the case remain.
        SetSizes(e, c.sizes);
        e->attributes |= c.attributes;
        EXPECT_EQ(app::PreviewSize(e), c.size);
    }
}

class PreviewReadVolume : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture stops here when the FAT16 image is not available.
        ASSERT_TRUE(fixtures::Require("fat16.img"));
        InitializeEngine(&kModule);
        api = GetEngineApi();
        volume = api->CreateVolume();
        std::u16string path = platform::WideFromUtf8(fixtures::Path("fat16.img").string());
        ASSERT_TRUE(api->OpenVolume(volume, path.c_str()));
        // Every expected length below counts in 2048-byte clusters, so another cluster size would
        // break them all.
        ASSERT_EQ(api->GetClusterSize(volume), 2048u);
        onDisk.resize(size_t(kClusters) * 2048);
        // onDisk holds clusters 2 to 301 as read straight from the volume. Each stream made by
        // Entry covers these same clusters, so it should read back as a prefix of these bytes.
        ASSERT_TRUE(api->ReadClusters(volume, onDisk.data(), 2, kClusters));
    }
    void TearDown() override {
        // Nothing is closed when SetUp stopped before a volume was created.
        if (api && volume) {
            api->CloseVolume(volume);
            api->DeleteVolume(volume);
        }
    }
    // Streams of the given sizes, each over clusters 2.. of the image.
    SNAPSHOT_ENTRY* Entry(testtree::Tree& t, std::initializer_list<int64_t> sizes) {
        SNAPSHOT_ENTRY* e = t.File(u"x.bin", 1);
        SetSizes(e, sizes);
        // Every stream gets its own extent built from the same run bytes, so all of them point at
        // the same 300 clusters.
        const uint8_t runs[] = {0x12, uint8_t(kClusters & 0xFF), uint8_t(kClusters >> 8), 0x02, 0x00};
        for (ENTRY_STREAM* s = e->streams; s; s = s->next)
            s->extents = NewStreamExtent(0, kClusters - 1, 0, runs, sizeof runs, 0);
        return e;
    }

    // 300 clusters of 2048 bytes are 614400 bytes on disk, far below several of the claimed sizes.
    static constexpr uint32_t kClusters = 300;
    const UndeleteApi* api = nullptr;
    VolumeAccess* volume = nullptr;
    std::vector<uint8_t> onDisk;
};

// The result never exceeds maxBytes. A read of 0 marks a case where only that bound is checked,
// such as a stream claiming 4096 bytes more than its 614400 bytes of clusters.
TEST_F(PreviewReadVolume, StopsWhenTheBufferIsFullWhateverTheStreamsClaim) {
    struct Case {
        const char* what;
        std::initializer_list<int64_t> sizes;
        size_t maxBytes;
        size_t read;
    } cases[] = {
        {"one stream claiming 2^63-1", {kHuge}, 100000, 100000},
        {"streams whose sum wraps", {kHuge, kHuge, 3}, 300000, 300000},
        {"a stream larger than its clusters", {int64_t(kClusters) * 2048 + 4096}, size_t(1) << 20, 0},
        {"two whole streams", {5000, 7}, size_t(1) << 20, 5007},
        {"a buffer ending inside the second stream", {5000, 7000}, 6000, 6000},
    };
    for (const Case& c : cases) {
        testtree::Tree t;
        app::PreviewRead r = app::ReadForPreview(api, volume, Entry(t, c.sizes), c.maxBytes);
        EXPECT_LE(r.bytes.size(), c.maxBytes) << c.what;
        if (c.read) {
            ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
            ASSERT_EQ(r.bytes.size(), c.read) << c.what;
            // Only the first stream's part is compared, because a later stream starts over at the
            // same clusters. With sizes {5000, 7000} and a 6000-byte buffer, that is the first
            // 5000 bytes.
            const size_t first = std::min<size_t>(r.bytes.size(), size_t(*c.sizes.begin()));
            EXPECT_EQ(std::memcmp(r.bytes.data(), onDisk.data(), std::min(first, onDisk.size())), 0)
                << c.what;
        }
    }
}

TEST_F(PreviewReadVolume, CancelledAndEncryptedReadsGiveNoBytes) {
    testtree::Tree t;
    // The flag is set before the read starts. So even with a 64 MiB cap and a stream claiming 2^63
    // - 1 bytes, the result is marked cancelled and carries no bytes.
    const std::atomic<bool> cancelled{true};
    app::PreviewRead stopped =
        app::ReadForPreview(api, volume, Entry(t, {kHuge}), size_t(64) << 20, &cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.bytes.empty());

    SNAPSHOT_ENTRY* encrypted = Entry(t, {5000});
    encrypted->attributes |= FILE_ATTR_ENCRYPTED;
    app::PreviewRead none = app::ReadForPreview(api, volume, encrypted, size_t(1) << 20);
    // An encrypted entry is not a failure: the read succeeds with no bytes, matching its counted
    // size of 0.
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.bytes.empty());
}

// The line cap keeps whole lines together with their line ends. lines + 5 copies of "x\r\n" keep
// lines * 3 characters, because CR LF ends a single line. Text with exactly lines lines, the last
// one without an end, is not cut.
TEST(PreviewText, CutAtTheCharacterAndLineCaps) {
    const size_t chars = app::kPreviewTextMaxChars, lines = app::kPreviewTextMaxLines;
    std::u16string surrogateAtCut(chars - 1, u'a');
    // The pair occupies units chars - 1 and chars, straddling the character cap. The cut moves
    // back to chars - 1 rather than keep half of the pair.
    surrogateAtCut += u"\U0001F600tail";
    struct Case {
        const char* what;
        std::u16string text;
        size_t shown;
        bool charsCut, linesCut;
    } cases[] = {
        {"8 MiB of line feeds", std::u16string(size_t(8) << 20, u'\n'), lines, false, true},
        {"CR LF counted once",
         [&] {
             std::u16string s;
             for (size_t i = 0; i < lines + 5; ++i) s += u"x\r\n";
             return s;
         }(),
         lines * 3, false, true},
        {"exactly the line cap", std::u16string(lines - 1, u'\n') + u"last", lines - 1 + 4, false, false},
        {"one long line", std::u16string(chars * 2, u'a'), chars, true, false},
        {"a surrogate pair at the cut", surrogateAtCut, chars - 1, true, false},
        {"short text", u"one\ntwo", 7, false, false},
    };
    for (const Case& c : cases) {
        app::ShownText s = app::CapShownText(c.text);
        EXPECT_EQ(s.text.size(), c.shown) << c.what;
        EXPECT_EQ(s.text, c.text.substr(0, c.shown)) << c.what;
        EXPECT_EQ(s.charsCut, c.charsCut) << c.what;
        EXPECT_EQ(s.linesCut, c.linesCut) << c.what;
        // CapNote is empty exactly when neither cap cut the text.
        EXPECT_EQ(app::CapNote(s).empty(), !c.charsCut && !c.linesCut) << c.what;
    }
    // Bytes: only what can be shown is decoded.
    std::vector<uint8_t> newlines(size_t(8) << 20, '\n');
    // 8 MiB of line feeds come out as exactly lines characters, each a line end, and the line cut
    // is flagged.
    app::ShownText fromBytes = app::ShownTextOfBytes(newlines.data(), newlines.size());
    EXPECT_EQ(fromBytes.text.size(), lines);
    EXPECT_TRUE(fromBytes.linesCut);
    EXPECT_EQ(app::CapNote(fromBytes), "Only the first 20000 lines are shown.");
}

}  // namespace
