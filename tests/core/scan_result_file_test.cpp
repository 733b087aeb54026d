// The scan result file: its exact layout, a loader that stops cleanly wherever the data
// ends, the file and row names, and the way back from a loaded result to the volume's bytes
// through a fresh snapshot (export, load, match, recover) on real NTFS and FAT images.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/loaded_node_match.h"
#include "core/recovered_file_writer.h"
#include "core/result_paths.h"
#include "core/scan_driver.h"
#include "core/scan_result_file.h"
#include "core/scan_result_name.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "snapshot_tree.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
// Only its address is used, as the argument to InitializeEngine.
const char kModule = 0;

// Reads a little-endian 32-bit value at byte offset at, in the order the encoder writes integers.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Joins two 32-bit reads, low half first, so eight little-endian bytes give back values such as
// 0x0005000000000023.
uint64_t U64At(const std::vector<uint8_t>& b, size_t at) {
    return U32At(b, at) | uint64_t(U32At(b, at + 4)) << 32;
}
// Reads UTF-16LE units from a fixed field of bytes bytes. It stops at the first zero unit or at
// the field's end, whichever comes first.
std::u16string TextAt(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
    std::u16string s;
    for (size_t i = 0; i < bytes; i += 2) {
        char16_t c = char16_t(b[at + i] | b[at + i + 1] << 8);
        if (!c) break;
        s += c;
    }
    return s;
}
// Checks that bytes [from, to) are all zero, which is how padding after terminated text and unused
// blocks are verified.
bool ZerosFrom(const std::vector<uint8_t>& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i]) return false;
    return true;
}

// The example of the file's description: one name and one unnamed non-resident stream.
struct OneFile {
    testtree::Tree tree;
    CHILD_LINK link{};
    app::FileNodeInfo node;
    // Builds one deleted 70000-byte file with a parent reference, the archive bit, three distinct
    // times and one compressed extent. node.link points at this object's own link member, so a
    // copy of the struct would still point into the original.
    OneFile() {
        SNAPSHOT_ENTRY* e = tree.File(u"report.doc", 1, 70000);
        e->names->parentRef = 0x0005000000000023ull;
        e->attributes |= FILE_ATTR_ARCHIVE;
        e->created = U64ToFileTime(0x01D0000000000001ull);
        e->accessed = U64ToFileTime(0x01D0000000000002ull);
        e->modified = U64ToFileTime(0x01D0000000000003ull);
        // The layout test finds these run-list bytes nowhere in the record; only their count of 4
        // is written.
        const uint8_t runs[] = {0x21, 0x12, 0x34, 0x00};
        // The arguments 0, 17 and 4 come back in the record as firstVcn, lastVcn and
        // compressionUnit.
        e->streams->extents = NewStreamExtent(0, 17, EXTENT_COMPRESSED, runs, sizeof runs, 4);
        link = CHILD_LINK{e->names, e};
        node.folderPath = u"/media/usb/Docs/";
        node.link = &link;
        node.number = 7;
        node.row = 3;
        node.saved = true;
        node.chance = 2;
    }
};

// The record follows a 260-byte header holding the volume path. It holds a 520-byte folder field,
// four-byte number, row and chance and a one-byte saved flag. Then come flagged, presence-prefixed
// blocks for names (260-byte name and short-name fields), the entry and each stream.
TEST(ScanResultFile, OneNameAndOneNonResidentStreamTake1409BytesInTheirPlaces) {
    OneFile f;
    std::vector<uint8_t> b = app::EncodeScanResult(u"/media/usb/", {&f.node});
    // The record's last field, the 4-byte "no further stream" value at offset 1405, ends it at
    // 1409.
    ASSERT_EQ(b.size(), 260u + 1409u);
    EXPECT_EQ(TextAt(b, 0, 260), u"/media/usb/");
    // "/media/usb/" is 11 units, or 22 bytes, so this covers the terminator and all the padding
    // after it.
    EXPECT_TRUE(ZerosFrom(b, 22, 260));
    size_t r = 260;
    EXPECT_EQ(TextAt(b, r, 520), u"/media/usb/Docs/");
    EXPECT_EQ(U32At(b, r + 520), 7u);  // number
    EXPECT_EQ(U32At(b, r + 524), 3u);  // row
    EXPECT_EQ(U32At(b, r + 528), 2u);  // chance
    EXPECT_EQ(b[r + 532], 1);          // saved
    EXPECT_EQ(U32At(b, r + 533), 1u);  // link flag
    EXPECT_EQ(U32At(b, r + 537), 1u);  // name presence
    EXPECT_EQ(TextAt(b, r + 541, 260), u"report.doc");
    // With no short name, the short-name field repeats the long name instead of being left empty.
    EXPECT_EQ(TextAt(b, r + 801, 260), u"report.doc");  // no short name: the name again
    EXPECT_EQ(U64At(b, r + 1061), 0x0005000000000023ull);
    EXPECT_EQ(U32At(b, r + 1069), 0u);  // no further name
    EXPECT_EQ(U32At(b, r + 1073), 1u);  // entry flag
    EXPECT_EQ(U32At(b, r + 1077), 1u);  // entry presence
    EXPECT_EQ(U32At(b, r + 1081), 0u);  // not a directory
    // The attribute field carries ENTRY_DELETED together with the file's own archive bit.
    EXPECT_EQ(U32At(b, r + 1085), ENTRY_DELETED | FILE_ATTR_ARCHIVE);
    EXPECT_EQ(U32At(b, r + 1089), 1u);  // the entry's chance
    EXPECT_EQ(U64At(b, r + 1093), 0x01D0000000000001ull);
    EXPECT_EQ(U64At(b, r + 1101), 0x01D0000000000002ull);
    EXPECT_EQ(U64At(b, r + 1109), 0x01D0000000000003ull);
    EXPECT_EQ(U32At(b, r + 1117), 0u);   // child count
    EXPECT_EQ(U32At(b, r + 1121), 1u);   // stream presence
    EXPECT_EQ(U32At(b, r + 1125), 0u);   // no name
    EXPECT_EQ(U32At(b, r + 1129), 0u);   // not resident
    EXPECT_EQ(U32At(b, r + 1133), 1u);   // extent block follows
    EXPECT_EQ(U64At(b, r + 1137), 0u);   // firstVcn
    EXPECT_EQ(U64At(b, r + 1145), 17u);  // lastVcn
    EXPECT_EQ(U32At(b, r + 1153), uint32_t(EXTENT_COMPRESSED));
    EXPECT_EQ(U32At(b, r + 1161), 4u);  // runListLength
    EXPECT_EQ(U32At(b, r + 1165), 4u);  // compressionUnit
    // The 228 bytes between compressionUnit and the stream size are all zero.
    EXPECT_TRUE(ZerosFrom(b, r + 1169, r + 1397));
    EXPECT_EQ(U64At(b, r + 1397), 70000u);
    EXPECT_EQ(U32At(b, r + 1405), 0u);  // no further stream
}

// Names, streams (named, resident, extents), a directory and a node without a stream.
struct RichSet {
    testtree::Tree tree;
    std::vector<CHILD_LINK> links;
    std::vector<app::FileNodeInfo> nodes;
    // Holds three nodes: a file with a second name, a short name, one extent and a resident stream
    // named "side"; a rated directory marked saved; and a file with no streams. links.reserve(3)
    // keeps the addresses taken by &links.back() valid across the three push_back calls.
    RichSet() {
        links.reserve(3);
        SNAPSHOT_ENTRY* a = tree.File(u"A Long Name With Ünïcode.txt", 1, 300);
        a->names->next = NewEntryName(u"ALONGN~1.TXT", nullptr, 5);
        a->names->shortName = DuplicateWide(u"ALONGN~1.TXT");
        const uint8_t runs[] = {0x11, 0x01, 0x22, 0x00};
        a->streams->extents = NewStreamExtent(0, 0, 0, runs, sizeof runs, 0);
        ENTRY_STREAM* side = NewEntryStream(u"side");
        side->residentData = static_cast<uint8_t*>(std::malloc(5));
        std::memcpy(side->residentData, "hello", 5);
        side->size = 5;
        a->streams->next = side;
        SNAPSHOT_ENTRY* d = tree.Dir(u"Folder", true);
        d->chance = 2;
        SNAPSHOT_ENTRY* empty = tree.File(u"empty", 1, 0);
        // Freeing the stream and setting the pointer to null gives an entry with no stream at all.
        // After loading, NeedsVolumeData reports that it does not need the volume.
        FreeEntryStream(empty->streams);
        empty->streams = nullptr;
        for (SNAPSHOT_ENTRY* e : {a, d, empty}) {
            links.push_back(CHILD_LINK{e->names, e});
            app::FileNodeInfo n;
            n.folderPath = u"/X/" + std::u16string(e == a ? u"deep/" : u"");
            n.link = &links.back();
            n.number = int32_t(nodes.size() + 1);
            n.chance = e->chance;
            n.saved = e == d;
            nodes.push_back(n);
        }
    }
    // The pointers stay valid only while this RichSet lives and nodes is not resized.
    std::vector<const app::FileNodeInfo*> Pointers() const {
        std::vector<const app::FileNodeInfo*> p;
        for (const auto& n : nodes) p.push_back(&n);
        return p;
    }
};

// After decoding, the name chain, short name, parent reference, stream list and resident bytes
// survive. The extent returns without its run list, so that file still needs the volume to be
// recovered.
TEST(ScanResultFile, LoadsWhatWasWrittenAndWritesItAgainTheSame) {
    RichSet set;
    std::vector<uint8_t> bytes = app::EncodeScanResult(u"/X/", set.Pointers());
    auto loaded = app::DecodeScanResult(bytes.data(), bytes.size());
    EXPECT_EQ(loaded->volumePath, u"/X/");
    EXPECT_FALSE(loaded->cutShort);
    EXPECT_EQ(loaded->bytesUsed, bytes.size());
    ASSERT_EQ(loaded->nodes.size(), 3u);
    const app::FileNodeInfo& a = loaded->nodes[0];
    EXPECT_EQ(a.folderPath, u"/X/deep/");
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.row, -1);
    EXPECT_EQ(std::u16string(a.Name()), u"A Long Name With Ünïcode.txt");
    ASSERT_TRUE(a.link->name->next);
    EXPECT_EQ(std::u16string(a.link->name->next->name), u"ALONGN~1.TXT");
    EXPECT_EQ(a.link->name->next->parentRef, 5u);
    EXPECT_EQ(std::u16string(a.link->name->shortName), u"ALONGN~1.TXT");
    EXPECT_EQ(a.Entry()->names, a.link->name);
    const ENTRY_STREAM* s = a.Entry()->streams;
    ASSERT_TRUE(s && s->next);
    EXPECT_EQ(s->size, 300);
    EXPECT_TRUE(s->extents);
    EXPECT_EQ(s->extents->runListLength, 0u);  // the run list is not in the file
    EXPECT_EQ(std::u16string(s->next->name), u"side");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->next->residentData), 5), "hello");
    EXPECT_TRUE(app::NeedsVolumeData(a.Entry()));
    EXPECT_TRUE(loaded->nodes[1].saved);
    EXPECT_TRUE(loaded->nodes[1].Entry()->isDirectory);
    EXPECT_FALSE(loaded->nodes[2].Entry()->streams);
    EXPECT_FALSE(app::NeedsVolumeData(loaded->nodes[2].Entry()));
    EXPECT_TRUE(loaded->Owns(a.Entry()));

    // Written again, the loaded set gives the same bytes except the run-list lengths it
    // does not have.
    std::vector<const app::FileNodeInfo*> again;
    // Encodes the decoded nodes again, to compare the result with the first encoding.
    for (const auto& n : loaded->nodes) again.push_back(&n);
    std::vector<uint8_t> rewritten = app::EncodeScanResult(loaded->volumePath, again);
    ASSERT_EQ(rewritten.size(), bytes.size());
    size_t differing = 0;
    // Exactly one byte differs: runListLength is written back as 0 instead of 4, and only its low
    // byte was nonzero.
    for (size_t i = 0; i < bytes.size(); ++i) differing += bytes[i] != rewritten[i];
    EXPECT_EQ(differing, 1u);  // the low byte of runListLength 4 of the one extent
}

// Each prefix of a valid file, from 0 bytes to all of it, must load exactly the records that fit
// whole. cutShort must be set unless the cut falls at 0, at the header's end or at the end of a
// record.
TEST(ScanResultFile, StopsCleanlyWhereverTheDataEnds) {
    RichSet set;
    std::vector<uint8_t> bytes = app::EncodeScanResult(u"/X/", set.Pointers());
    // Where each record ends.
    std::vector<size_t> ends;
    // Record ends are found by encoding each node alone after the 260-byte header. The last end
    // must equal the file size, which shows the file is the header followed by the records back to
    // back.
    size_t at = 260;
    for (const auto& n : set.nodes) {
        std::vector<uint8_t> one;
        app::AppendScanResultRecord(one, n);
        at += one.size();
        ends.push_back(at);
    }
    ASSERT_EQ(ends.back(), bytes.size());
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        // A copy of exactly `cut` bytes, so the sanitizer sees any read past it.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        auto loaded = app::DecodeScanResult(part.data(), part.size());
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cut) ++whole;
        ASSERT_EQ(loaded->nodes.size(), whole) << "cut at " << cut;
        // A cut at 1 to 259 bytes falls inside the header and counts as cut short.
        bool atBoundary = cut == 0 || cut == 260 || (whole && ends[whole - 1] == cut);
        EXPECT_EQ(loaded->cutShort, !atBoundary) << "cut at " << cut;
    }
    // A file holding only the header loads nothing.
    auto header = app::DecodeScanResult(bytes.data(), 260);
    EXPECT_EQ(header->volumePath, u"/X/");
    EXPECT_TRUE(header->nodes.empty());
    EXPECT_FALSE(header->cutShort);
}

TEST(ScanResultFile, FieldsKeepAtMostTheirLengthAndNeverHalfACharacter) {
    std::u16string longName(300, u'n');
    // A 130-unit field keeps at most 129 units, leaving one for the terminator.
    EXPECT_EQ(app::FitToField(longName, 130).size(), 129u);
    // The pair would take units 128 and 129 and leave no room for the terminator, so it is dropped
    // whole rather than split.
    std::u16string pair = std::u16string(128, u'a') + u"\U0001F600";  // the pair would end at 130
    EXPECT_EQ(app::FitToField(pair, 130), std::u16string(128, u'a'));
    // A field without a terminator is read whole.
    std::vector<uint8_t> b(260 + 537 + 4 + 260 + 260 + 8 + 4 + 4, 0);
    // Every low byte is 'v' and no unit is zero, so the volume path reads as all 130 units.
    for (size_t i = 0; i < 260; i += 2) b[i] = 'v';
    b[260 + 533] = 1;  // link flag
    b[260 + 537] = 1;  // one name
    for (size_t i = 0; i < 260; i += 2) b[260 + 541 + i] = 'm';
    // next 0, entry flag 0
    auto loaded = app::DecodeScanResult(b.data(), b.size());
    EXPECT_EQ(loaded->volumePath, std::u16string(130, u'v'));
    ASSERT_EQ(loaded->nodes.size(), 1u);
    EXPECT_EQ(std::u16string(loaded->nodes[0].Name()), std::u16string(130, u'm'));
    // The entry flag is 0, so the node loads with a name but no entry.
    EXPECT_FALSE(loaded->nodes[0].Entry());
}

TEST(ScanResultFile, FileOnDiskRoundTripsAndABadPathSaysWhy) {
    OneFile f;
    // Adding the process id keeps concurrent runs from sharing a folder.
    fs::path dir = fs::temp_directory_path() / ("undelete-sif-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string error;
    std::string path = (dir / "usb2015-03-03-14-05-09.sif").string();
    ASSERT_TRUE(app::WriteScanResultFile(path, u"/media/usb/", {&f.node}, error)) << error;
    // 1669 is the 260-byte header plus one 1409-byte record.
    EXPECT_EQ(fs::file_size(path), 1669u);
    auto loaded = app::ReadScanResultFile(path, error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->nodes.size(), 1u);
    EXPECT_TRUE(loaded->nodes[0].saved);
    // Writing into a folder that does not exist fails, and the error carries the system's message.
    EXPECT_FALSE(app::WriteScanResultFile((dir / "no" / "x.sif").string(), u"/", {}, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(app::ReadScanResultFile((dir / "none.sif").string(), error));
    // The third argument is a size limit. At 100 bytes it refuses the 1669-byte file and says "too
    // large".
    EXPECT_FALSE(app::ReadScanResultFile(path, error, 100));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    fs::remove_all(dir);
}

// Export into a folder where links were planted, or onto the scanned volume: nothing but
// the file itself is ever written, and never through a link.
TEST(ScanResultFile, ExportNeverFollowsLinksNorWritesOnTheScannedVolume) {
    // Each case plants something at a fresh folder and then exports. Afterwards the victim must
    // still read "victim" and "elsewhere" must still be empty. On success the exported name must
    // be a regular file with mode 0600 holding exactly the encoded bytes.
    OneFile f;
    const fs::path dir = fs::temp_directory_path() / ("undelete-export-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "elsewhere");
    const std::string name = "usb2015-03-03-14-05-09.sif";
    const std::vector<uint8_t> expected = app::EncodeScanResult(u"/media/usb/", {&f.node});
    // The target of the planted link. It is rewritten before each case, so any write through the
    // link would show in that case.
    const std::string victim = (dir / "victim").string();
    const std::string image = (dir / "volume.img").string();
    // The first case names this file as the scanned volume. Its path is not a prefix of the export
    // folder, so that export succeeds.
    std::ofstream(image) << "an image";
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> plant;
        std::string scanned;  // the volume as named for the scan
        bool ok;
        const char* says;
    } cases[] = {
        {"a new folder", [](const fs::path&) {}, image, true, ""},
        {"an existing file of the same second",
         [&](const fs::path& folder) {
             fs::create_directory(folder);
             std::ofstream(folder / name) << "older export";
         },
         "", true, ""},
        {"a link at the file's name",
         [&](const fs::path& folder) {
             fs::create_directory(folder);
             fs::create_symlink(victim, folder / name);
         },
         "", true, ""},
        {"a link as the folder",
         [&](const fs::path& folder) { fs::create_directory_symlink(dir / "elsewhere", folder); }, "", false,
         "link"},
        {"a folder on the scanned volume", [](const fs::path&) {}, dir.string() + "/", false,
         "on the scanned volume"},
        {"a folder at the file's name",
         [&](const fs::path& folder) { fs::create_directories(folder / name); }, "", false, "cannot write"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Folders are numbered from 1, so "scan result 1" is the first case's folder, checked for
        // mode 0700 at the end.
        const fs::path folder = dir / ("scan result " + std::to_string(++n));
        std::ofstream(victim) << "victim";
        c.plant(folder);
        std::string error;
        bool ok =
            app::ExportScanResultFile(folder.string(), name, c.scanned, u"/media/usb/", {&f.node}, error);
        EXPECT_EQ(ok, c.ok) << c.what << ": " << error;
        EXPECT_EQ(fixtures::Slurp(victim), "victim") << c.what;
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere")) << c.what;
        if (c.ok) {
            struct stat st;
            ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
            const std::string written = fixtures::Slurp(folder / name);
            EXPECT_TRUE(std::vector<uint8_t>(written.begin(), written.end()) == expected) << c.what;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        }
        if (c.scanned == dir.string() + "/") {
            EXPECT_FALSE(fs::exists(folder)) << c.what;
        }
        // No temporary file is left behind.
        if (fs::is_directory(folder) && !fs::is_symlink(folder)) {
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string(), name) << c.what;
        }
    }
    struct stat st;
    // The folder that the export itself created gets mode 0700.
    ASSERT_EQ(::stat((dir / "scan result 1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(dir);
}

// The loader opens only regular files (a FIFO does not hold it) and says when a file was
// cut short inside a record.
TEST(ScanResultFile, LoaderRefusesWhatIsNotARegularFileAndFlagsACutFile) {
    OneFile f;
    const fs::path dir = fs::temp_directory_path() / ("undelete-load-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.sif");
    // Writes the same node twice, so a cut 100 bytes before the end lands inside the second
    // 1409-byte record.
    const std::vector<uint8_t> whole = app::EncodeScanResult(u"/media/usb/", {&f.node, &f.node});
    // Writes the first bytes bytes of the two-record file under the given name and returns its
    // path.
    auto write = [&](const char* file, size_t bytes) {
        std::ofstream(dir / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), long(bytes));
        return (dir / file).string();
    };
    ASSERT_EQ(::mkfifo((dir / "fifo.sif").c_str(), 0600), 0);
    // A link to a device is refused as well; the loader looks at what the path leads to, not only
    // at the link.
    fs::create_symlink("/dev/zero", dir / "zero.sif");
    struct Case {
        const char* what;
        std::string path;
        bool loads;
        size_t nodes;
        bool cutShort;
    } cases[] = {
        {"a FIFO", (dir / "fifo.sif").string(), false, 0, false},
        {"a folder", (dir / "folder.sif").string(), false, 0, false},
        {"a link to a device", (dir / "zero.sif").string(), false, 0, false},
        {"a whole file", write("whole.sif", whole.size()), true, 2, false},
        {"a file cut inside its second record", write("cut.sif", whole.size() - 100), true, 1, true},
        {"a file cut inside its header", write("header.sif", 100), true, 0, true},
        {"an empty file", write("empty.sif", 0), true, 0, false},
    };
    // Each refused path must explain itself with "not a regular file". For loaded paths, an empty
    // file gives no records and is not cut short, while 100 bytes lands inside the 260-byte header
    // and is.
    for (const Case& c : cases) {
        std::string error;
        auto loaded = app::ReadScanResultFile(c.path, error);
        ASSERT_EQ(bool(loaded), c.loads) << c.what << ": " << error;
        if (!loaded) {
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << c.what << ": " << error;
            continue;
        }
        EXPECT_EQ(loaded->nodes.size(), c.nodes) << c.what;
        EXPECT_EQ(loaded->cutShort, c.cutShort) << c.what;
    }
    fs::remove_all(dir);
}

TEST(ScanResultName, DriveKeysFileNamesAndPreviousScanRows) {
    struct Case {
        const char* volume;
        const char* key;
    } cases[] = {
        {"C:\\", "C"},
        {"/media/usb/", "usb"},
        {"/dev/sdb1", "sdb1"},
        {"/work/fixtures/ntfs kinds (2).img", "ntfs_kinds__2_.img"},
        {"/", "_"},
        {"disk.img", "disk.img"},
        {"/mnt/Ünï/", "_n_"},
    };
    // In these cases spaces and parentheses become "_", each non-ASCII character becomes a single
    // "_", "/" alone gives "_" and "C:\\" gives "C".
    for (const Case& c : cases) EXPECT_EQ(app::DriveKey(c.volume), c.key) << c.volume;

    // tm_year counts from 1900 and tm_mon from 0, so 115 and 2 mean 2015 and March.
    std::tm when{};
    when.tm_year = 115;
    when.tm_mon = 2;
    when.tm_mday = 3;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 9;
    EXPECT_EQ(app::ScanResultFileName("C", when), "C2015-03-03-14-05-09.sif");
    std::string name = app::ScanResultFileName("sdb1", when);
    auto parsed = app::ParseScanResultFileName(name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, "sdb1");
    EXPECT_EQ(parsed->timeText, "2015-03-03-14-05-09");
    // Each of these lacks a key, has the wrong extension, lacks seconds or lacks a time, and is
    // rejected.
    for (const char* bad :
         {"2015-03-03-14-05-09.sif", "C2015-03-03-14-05-09.txt", "C2015-03-03-14-05.sif", "x.sif"})
        EXPECT_FALSE(app::ParseScanResultFileName(bad)) << bad;

    // The row title wraps the key. PreviousScanFileName accepts only that title form together with
    // a real time text, and rebuilds the file name from them.
    EXPECT_EQ(app::PreviousScanRowTitle("sdb1"), "Previous Scan(sdb1:)");
    EXPECT_EQ(app::PreviousScanFileName("Previous Scan(sdb1:)", "2015-03-03-14-05-09"), name);
    EXPECT_FALSE(app::PreviousScanFileName("sdb1", "2015-03-03-14-05-09"));
    EXPECT_FALSE(app::PreviousScanFileName("Previous Scan(sdb1:)", "Scan Time:"));
}

// A UTF-8 name without its first character.
std::string AfterFirstLetter(const std::string& name) {
    // Skips the continuation bytes (10xxxxxx) that follow the first byte, so a multi-byte first
    // character is dropped whole. The min turns an empty name into "" instead of an out-of-range
    // substr.
    size_t i = 1;
    while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) ++i;
    return name.substr(std::min(i, name.size()));
}

// Export, load and recover through a fresh snapshot, against recovering straight from the
// scan, on real images.
class LoadedRecovery : public ::testing::TestWithParam<const char*> {
protected:
    // Needs the fixture image, initialises the engine, and makes separate "direct" and "loaded"
    // output folders that are compared at the end.
    void SetUp() override {
        ASSERT_TRUE(fixtures::Require(std::string(GetParam()) + ".img"));
        InitializeEngine(&kModule);
        api = GetEngineApi();
        ASSERT_TRUE(api);
        image = platform::WideFromUtf8(fixtures::Path(std::string(GetParam()) + ".img").string());
        dir = fs::temp_directory_path() / ("undelete-loaded-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "direct");
        fs::create_directories(dir / "loaded");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every regular file below `root`, by its path relative to it, with its bytes.
    static std::map<std::string, std::string> Contents(const fs::path& root) {
        // Keys are paths relative to the root, so the two output trees compare by name and content
        // alone.
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            out[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return out;
    }

    const UndeleteApi* api = nullptr;
    std::u16string image;
    fs::path dir;
};

TEST_P(LoadedRecovery, GivesTheSameBytesAsTheScan) {
    app::ScanDriver scan(api);
    ASSERT_EQ(scan.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    // Result folders are rooted at the image path plus "/", the same prefix the matcher is given
    // below.
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(scan.Root(), image + u"/", {});
    ASSERT_FALSE(nodes.empty());
    std::vector<const app::FileNodeInfo*> pointers;
    for (const auto& n : nodes) pointers.push_back(&n);
    std::vector<uint8_t> bytes = app::EncodeScanResult(image, pointers);
    auto loaded = app::DecodeScanResult(bytes.data(), bytes.size());
    ASSERT_EQ(loaded->nodes.size(), nodes.size());
    EXPECT_EQ(loaded->volumePath, image);

    // A second snapshot of the same image is needed because loaded extents have no run list and
    // cannot be read from on their own.
    app::ScanDriver fresh(api);
    ASSERT_EQ(fresh.RunSnapshot(loaded->volumePath, nullptr), app::ScanDriver::Outcome::Done);
    app::LoadedNodeMatcher matcher(fresh.Root(), loaded->volumePath + u"/");
    app::WriteOptions options;
    options.keepExisting = true;
    size_t fromVolume = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Directories are skipped; only files are recovered and compared.
        if (nodes[i].Entry()->isDirectory) continue;
        // The index prefix keeps names unique when several results share one, and SafeComponent
        // makes the name usable as a single path component.
        std::string name =
            std::to_string(i) + "-" + platform::Utf8FromWide(app::SafeComponent(nodes[i].Name()));
        auto direct = app::WriteRecoveredFile(api, scan.Volume(), nodes[i].Entry(),
                                              (dir / "direct" / name).string(), options);
        ASSERT_TRUE(direct.ok) << direct.error;
        const app::FileNodeInfo& l = loaded->nodes[i];
        SNAPSHOT_ENTRY* entry = l.Entry();
        // Loaded entries that need the volume are swapped for their match in the fresh snapshot.
        // The others are written straight from the loaded entry.
        if (app::NeedsVolumeData(entry)) {
            entry = matcher.Find(l);
            ASSERT_TRUE(entry) << platform::Utf8FromWide(l.folderPath) << platform::Utf8FromWide(l.Name());
            ++fromVolume;
        }
        auto back =
            app::WriteRecoveredFile(api, fresh.Volume(), entry, (dir / "loaded" / name).string(), options);
        ASSERT_TRUE(back.ok) << back.error;
    }
    // At least one file must go through the matcher, so the matching route is really exercised.
    EXPECT_GT(fromVolume, 0u);
    auto want = Contents(dir / "direct");
    EXPECT_EQ(Contents(dir / "loaded"), want);

    // Where the image's manifest has the original bytes, they are the bytes recovered.
    fs::path originals = fixtures::Path(std::string(GetParam()) + ".files");
    std::set<std::string> same;
    for (const auto& [name, data] : want) {
        // Strips the "index-" prefix added above so the name can be compared with the manifest's
        // names.
        std::string plain = name.substr(name.find('-') + 1);
        for (const auto& e : fs::recursive_directory_iterator(originals)) {
            // FAT names without a long form have lost their first letter.
            if (AfterFirstLetter(e.path().filename().string()) != AfterFirstLetter(plain)) continue;
            std::ifstream in(e.path(), std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) == data) same.insert(plain);
        }
    }
    // At least two recovered files must equal their originals byte for byte.
    EXPECT_GE(same.size(), 2u);
    if (std::string(GetParam()) == "ntfs_kinds") {
        // Sparse, compressed, non-resident and resident named streams.
        for (const char* name :
             {"sparse.bin", "text.txt", "streams.bin", "streams.bin:alt", "streams.bin:note"})
            EXPECT_TRUE(same.count(name)) << name;
    }
}

TEST_P(LoadedRecovery, ANodeThatIsNotOnTheVolumeIsNotFound) {
    app::ScanDriver scan(api);
    ASSERT_EQ(scan.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(scan.Root(), image + u"/", {});
    ASSERT_FALSE(nodes.empty());
    std::vector<const app::FileNodeInfo*> pointers;
    for (const auto& n : nodes) pointers.push_back(&n);
    std::vector<uint8_t> bytes = app::EncodeScanResult(image, pointers);
    auto loaded = app::DecodeScanResult(bytes.data(), bytes.size());
    // The matcher runs over the snapshot the results came from, so the unchanged first node must
    // be found.
    app::LoadedNodeMatcher matcher(scan.Root(), image + u"/");
    app::FileNodeInfo& l = loaded->nodes[0];
    ASSERT_TRUE(matcher.Find(l));
    // Another size, other times, another folder, another parent: no entry.
    l.Entry()->streams->size += 1;
    EXPECT_FALSE(matcher.Find(l));
    l.Entry()->streams->size -= 1;
    l.Entry()->modified.dwLowDateTime ^= 1;
    EXPECT_FALSE(matcher.Find(l));
    l.Entry()->modified.dwLowDateTime ^= 1;
    l.link->name->parentRef ^= 1;
    EXPECT_FALSE(matcher.Find(l));
    l.link->name->parentRef ^= 1;
    l.folderPath += u"elsewhere/";
    EXPECT_FALSE(matcher.Find(l));
}

// Scan results written when a lost FAT first letter was shown as U+00E5 still find their
// entries, which are now listed with "_".
TEST_P(LoadedRecovery, OldFormOfALostFirstLetterStillMatches) {
    app::ScanDriver scan(api);
    ASSERT_EQ(scan.RunSnapshot(image, nullptr), app::ScanDriver::Outcome::Done);
    std::vector<app::FileNodeInfo> nodes = app::CollectResults(scan.Root(), image + u"/", {});
    std::vector<const app::FileNodeInfo*> pointers;
    for (const auto& n : nodes) pointers.push_back(&n);
    std::vector<uint8_t> bytes = app::EncodeScanResult(image, pointers);
    auto loaded = app::DecodeScanResult(bytes.data(), bytes.size());
    app::LoadedNodeMatcher matcher(scan.Root(), image + u"/");
    size_t renamed = 0;
    for (app::FileNodeInfo& l : loaded->nodes) {
        // Only file names that begin with "_" are rewritten, in place, to the old first letter.
        if (l.Entry()->isDirectory || l.Name()[0] != u'_') continue;
        l.link->name->name[0] = u'\u00E5';
        EXPECT_TRUE(matcher.Find(l)) << platform::Utf8FromWide(l.Name());
        ++renamed;
    }
    // Only the FAT image is required to contain such names.
    if (std::string(GetParam()) == "fat16") {
        EXPECT_GT(renamed, 0u);
    }
}

// Runs every LoadedRecovery test once on each fixture image.
INSTANTIATE_TEST_SUITE_P(Images, LoadedRecovery, ::testing::Values("ntfs_kinds", "fat16"));

}  // namespace
