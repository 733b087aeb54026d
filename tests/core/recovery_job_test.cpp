// The recovery job on hand-built result nodes whose data are resident or clusters of a
// real FAT16 image: hostile destinations (planted links, folder names taken by files, a
// path too deep), saved-before marks, cancel inside a file and between files, pause, and
// progress counted in bytes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "core/recovery_job.h"
#include "engine/interface.h"
#include "platform/wide_string.h"
#include "snapshot_tree.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
// Only the address of this constant is used: SetUp passes it to InitializeEngine.
const char kModule = 0;

using fixtures::Slurp;

// Every path below `root`, relative, sorted; links shown as "name -> target".
std::vector<std::string> Listing(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).string();
        // The link test comes before the folder test because is_directory follows links, so a
        // planted link to a folder would otherwise be listed as a folder. The directory iterator
        // does not follow folder links by default, so nothing inside the link's target shows up in
        // the listing.
        if (it->is_symlink())
            rel += " -> link";
        else if (it->is_directory())
            rel += "/";
        out.push_back(rel);
    }
    // Sorting makes the comparison independent of the order the filesystem returns entries in.
    std::sort(out.begin(), out.end());
    return out;
}

// Records what the job reports, in callback order. onStart and onProgress let a test act at a
// chosen file or byte count, for example by setting a cancel. The paused flag is guarded by the
// mutex and signalled through changed, so another thread can wait until the job has actually
// reached its pause.
struct Recorder : app::RecoveryObserver {
    std::vector<app::FileReport> reports;
    std::vector<app::RecoveryProgress> progress;
    std::function<void(size_t)> onStart;
    std::function<void(const app::RecoveryProgress&)> onProgress;
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false;
    // The index passed to onStart is the node's position in the list handed to RunRecovery.
    void FileStarted(size_t index, const app::FileNodeInfo&) override {
        if (onStart) onStart(index);
    }
    void FileFinished(const app::FileReport& r) override { reports.push_back(r); }
    void Progress(const app::RecoveryProgress& p) override {
        progress.push_back(p);
        if (onProgress) onProgress(p);
    }
    // The flag is set under the lock before notify_all, so a waiter checking its predicate cannot
    // miss the change.
    void Paused(bool now) override {
        std::lock_guard<std::mutex> lock(mutex);
        paused = now;
        changed.notify_all();
    }
};

class RecoveryJobTest : public ::testing::Test {
protected:
    // Each test opens the FAT16 fixture image through the engine. It works in a per-process
    // temporary folder, named with the pid, and empties that folder first so leftovers from an
    // earlier run cannot affect the listings.
    void SetUp() override {
        InitializeEngine(&kModule);
        api = GetEngineApi();
        ASSERT_TRUE(api);
        volume = api->CreateVolume();
        std::u16string path = platform::WideFromUtf8(fixtures::Path("fat16.img").string());
        ASSERT_TRUE(api->OpenVolume(volume, path.c_str()));
        dir = fs::temp_directory_path() / ("undelete-job-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        options.destination = (dir / "out").string();
        // With keepPaths, each node's folderPath is recreated below the destination; the tests'
        // expected listings depend on it.
        options.keepPaths = true;
    }
    void TearDown() override {
        api->CloseVolume(volume);
        api->DeleteVolume(volume);
        fs::remove_all(dir);
    }

    // A node for a file with resident data `bytes` under `folder` ("/Docs/").
    app::FileNodeInfo* Node(const std::u16string& folder, const char16_t* name, const std::string& bytes) {
        // The stream that tree.File creates is replaced by one that holds the bytes as resident
        // data, so no volume clusters are read for this node.
        SNAPSHOT_ENTRY* e = tree.File(name, 1, 0);
        FreeEntryStream(e->streams);
        e->streams = NewEntryStream(nullptr);
        // One extra byte is allocated so the buffer has a nonzero size even when bytes is empty.
        e->streams->residentData = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        std::memcpy(e->streams->residentData, bytes.data(), bytes.size());
        e->streams->size = int64_t(bytes.size());
        return Add(folder, e);
    }
    // A node for a file of `clusters` clusters of the image (2 KiB each).
    app::FileNodeInfo* BigNode(const char16_t* name, uint16_t clusters) {
        // The size is clusters × 2048, so 1000 clusters give 2,048,000 bytes. The count is stored
        // low byte first in the run bytes, which is why it must fit in the uint16_t.
        SNAPSHOT_ENTRY* e = tree.File(name, 1, int64_t(clusters) * 2048);
        const uint8_t runs[] = {0x12, uint8_t(clusters & 0xFF), uint8_t(clusters >> 8), 0x02, 0x00};
        e->streams->extents = NewStreamExtent(0, clusters - 1, 0, runs, sizeof runs, 0);
        return Add(u"/", e);
    }
    app::FileNodeInfo* Add(const std::u16string& folder, SNAPSHOT_ENTRY* e) {
        // Every node is appended to the root, so a node's index in owned equals its child index.
        // Nodes depends on this.
        tree.Add(tree.root, e);
        auto node = std::make_unique<app::FileNodeInfo>();
        node->folderPath = folder;
        // This pointer can go stale as soon as the root gains another child, which is why Nodes
        // rebinds every link before a run.
        node->link = &tree.root->children[tree.root->childCount - 1];
        // Node numbers start at 1 and follow the order in which nodes were added.
        node->number = int32_t(owned.size() + 1);
        owned.push_back(std::move(node));
        return owned.back().get();
    }
    // Links into the root's children move when it grows: point every node again.
    std::vector<app::FileNodeInfo*> Nodes() {
        std::vector<app::FileNodeInfo*> out;
        for (size_t i = 0; i < owned.size(); ++i) {
            // This is correct only while nothing but Add puts children under the root, keeping
            // owned[i] and children[i] paired.
            owned[i]->link = &tree.root->children[i];
            out.push_back(owned[i].get());
        }
        return out;
    }
    app::RecoverySummary Run(Recorder* recorder = nullptr) {
        // Calling Nodes here means every run sees fresh links, including the second run that some
        // tests make.
        return app::RunRecovery(api, volume, Nodes(), options, control, recorder);
    }

    const UndeleteApi* api = nullptr;
    VolumeAccess* volume = nullptr;
    testtree::Tree tree;
    std::vector<std::unique_ptr<app::FileNodeInfo>> owned;
    fs::path dir;
    app::RecoveryOptions options;
    app::RecoveryControl control;
};

TEST_F(RecoveryJobTest, HostileFoldersInTheDestination) {
    // The test expects that no write goes through the planted link (victim keeps only keep.txt). A
    // folder whose name is taken, by a link or by a file, gets the next free name with a " (1)"
    // suffix. "/../" is written as "_.." instead of climbing out of the destination.
    fs::path out = dir / "out", victim = dir / "victim";
    fs::create_directories(victim);
    fs::create_directory_symlink(victim, out / "Docs");  // a planted link where a folder goes
    std::ofstream(out / "Photos") << "a file named like a folder";
    std::ofstream(victim / "keep.txt") << "keep";
    Node(u"/Docs/", u"a.txt", "a");
    Node(u"/Docs/Sub/", u"b.txt", "b");
    Node(u"/Photos/", u"c.jpg", "c");
    Node(u"/ERROR LOADING STRING/Lost/", u"d.txt", "d");
    Node(u"/MyERROR LOADING STRING/", u"e.txt", "e");
    Node(u"/../", u"f.txt", "f");
    std::u16string deep = u"/";
    // Twenty folders of 250 characters each, every one a different letter, put more than 5000
    // characters before the file name. Only this node fails, so six of the seven are recovered.
    for (int i = 0; i < 20; ++i) deep += std::u16string(250, char16_t(u'a' + i)) + u"/";
    Node(deep, u"deep.txt", "too deep");

    Recorder recorder;
    app::RecoverySummary s = Run(&recorder);
    EXPECT_EQ(s.status, app::RecoveryStatus::Done);
    EXPECT_EQ(s.recovered, 6u);
    ASSERT_EQ(s.failed, 1u);
    EXPECT_NE(s.failures[0].find("deep.txt: its path is longer than the system allows"), std::string::npos)
        << s.failures[0];
    EXPECT_EQ(Listing(out),
              (std::vector<std::string>{"Docs (1)/", "Docs (1)/Sub/", "Docs (1)/Sub/b.txt", "Docs (1)/a.txt",
                                        "Docs -> link", "Lost/", "Lost/d.txt", "MyERROR LOADING STRING/",
                                        "MyERROR LOADING STRING/e.txt", "Photos", "Photos (1)/",
                                        "Photos (1)/c.jpg", "_../", "_../f.txt"}));
    EXPECT_EQ(Listing(victim), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(Slurp(out / "Docs (1)/Sub/b.txt"), "b");
    // reports[0] is a.txt, the first node, and its path shows where the redirected folder actually
    // landed.
    EXPECT_EQ(recorder.reports[0].path, (out / "Docs (1)/a.txt").string());
}

TEST_F(RecoveryJobTest, SavedBeforeIsSkippedAndWrittenNodesAreMarked) {
    // A node already marked saved is skipped without writing. It is still reported, as SavedBefore
    // with its shown path.
    Node(u"/", u"old.txt", "old")->saved = true;
    app::FileNodeInfo* fresh = Node(u"/", u"new.txt", "new");
    Recorder recorder;
    app::RecoverySummary s = Run(&recorder);
    EXPECT_EQ(s.recovered, 1u);
    EXPECT_EQ(s.savedBefore, 1u);
    EXPECT_TRUE(fresh->saved);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[0].outcome, app::FileOutcome::SavedBefore);
    EXPECT_EQ(recorder.reports[0].shownPath, "/old.txt");
    EXPECT_FALSE(fs::exists(dir / "out" / "old.txt"));
    // The total counts only new.txt's 3 bytes.
    EXPECT_EQ(recorder.progress.back().bytesTotal, 3u);  // the saved file adds nothing

    // A second run writes nothing again.
    s = Run();
    // The first run set fresh->saved, so both nodes now count as saved before.
    EXPECT_EQ(s.recovered, 0u);
    EXPECT_EQ(s.savedBefore, 2u);
}

TEST_F(RecoveryJobTest, ProgressCountsBytesSoOneLargeFileMovesIt) {
    // The large node comes first in the list, so every progress event with filesDone 0 falls
    // inside it.
    BigNode(u"large.bin", 1000);  // 2000 KiB: eight chunks of 256 KiB
    Node(u"/", u"small.txt", "12345");
    Recorder recorder;
    app::RecoverySummary s = Run(&recorder);
    ASSERT_EQ(s.recovered, 2u);
    ASSERT_FALSE(recorder.progress.empty());
    uint64_t last = 0;
    size_t movesInLargeFile = 0;
    for (const auto& p : recorder.progress) {
        // The total is fixed before any write: 1000 × 2048 bytes plus the 5 of small.txt, that is
        // 2,048,005.
        EXPECT_EQ(p.bytesTotal, 1000u * 2048 + 5);
        EXPECT_GE(p.bytesDone, last);
        if (p.filesDone == 0 && p.bytesDone > last) ++movesInLargeFile;
        last = p.bytesDone;
    }
    // At least seven rises while filesDone is still 0 show that progress moves within the large
    // file, not only when it finishes.
    EXPECT_GE(movesInLargeFile, 7u);
    EXPECT_EQ(recorder.progress.back().bytesDone, recorder.progress.back().bytesTotal);
    EXPECT_EQ(recorder.progress.back().filesDone, 2u);
}

TEST_F(RecoveryJobTest, CancelInsideAFileRemovesItAndStopsTheRun) {
    Node(u"/", u"first.txt", "first");
    BigNode(u"large.bin", 1000);
    Node(u"/", u"after.txt", "after");
    Recorder recorder;
    recorder.onProgress = [&](const app::RecoveryProgress& p) {
        // With filesDone at 1, first.txt (5 bytes) is done, so the cancel lands about 300,000
        // bytes into large.bin.
        if (p.filesDone == 1 && p.bytesDone > 300000) control.cancel = true;
    };
    app::RecoverySummary s = Run(&recorder);
    EXPECT_EQ(s.status, app::RecoveryStatus::Cancelled);
    EXPECT_EQ(s.recovered, 1u);
    // Only two reports are expected: first.txt recovered and large.bin cancelled. after.txt is
    // never started.
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1].outcome, app::FileOutcome::Cancelled);
    // The partly written large.bin must be gone.
    EXPECT_EQ(Listing(dir / "out"), std::vector<std::string>{"first.txt"});
}

TEST_F(RecoveryJobTest, CancelBetweenFilesAndTheHook) {
    Node(u"/", u"one.txt", "1");
    Node(u"/", u"two.txt", "2");
    bool hook = false;
    // The stop hook is polled as well as control.cancel.
    options.stopHook = [&hook] { return hook; };
    Recorder recorder;
    recorder.onStart = [&](size_t i) {
        if (i == 0) hook = true;  // seen at the file's first poll: nothing of it stays
    };
    app::RecoverySummary s = Run(&recorder);
    EXPECT_EQ(s.status, app::RecoveryStatus::Cancelled);
    EXPECT_EQ(s.recovered, 0u);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(RecoveryJobTest, PauseHoldsTheRunUntilReleased) {
    Node(u"/", u"held.txt", "held");
    // The pause is set before the run starts, so the job must stop before writing anything.
    control.pause = true;
    Recorder recorder;
    app::RecoverySummary s;
    // The job runs on its own thread because Run blocks while paused.
    std::thread worker([&] { s = Run(&recorder); });
    {
        std::unique_lock<std::mutex> lock(recorder.mutex);
        // This returns only once the Recorder has seen Paused(true).
        recorder.changed.wait(lock, [&] { return recorder.paused; });
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    // Clearing the flag is what lets the worker finish; join then waits for it.
    control.pause = false;
    worker.join();
    EXPECT_EQ(s.recovered, 1u);
    EXPECT_EQ(Slurp(dir / "out" / "held.txt"), "held");
}

// Small files are written on several threads and named by whichever thread finishes the
// write the line waits for: names, numbers and reports must come out in list order, the
// same for one thread as for four.
TEST_F(RecoveryJobTest, ManySmallFilesAreNamedInListOrderOnAnyNumberOfThreads) {
    constexpr int kFiles = 600;
    // Every third file is named same.txt, and odd k go to /Odd/. So k=0 → same.txt, k=3 →
    // Odd/same.txt, k=6 → same (1).txt, k=9 → Odd/same (1).txt.
    for (int k = 0; k < kFiles; ++k) {
        const std::string text = std::to_string(k);
        const std::u16string name =
            k % 3 == 0 ? u"same.txt" : u"f" + std::u16string(text.begin(), text.end()) + u".txt";
        Node(k % 2 ? u"/Odd/" : u"/", name.c_str(), text);
    }
    // Without this, the first run would mark every node saved and the second run would write
    // nothing.
    options.markSaved = false;
    auto run = [&](unsigned writers, const std::string& folder) {
        options.writers = writers;
        options.destination = (dir / folder).string();
        Recorder recorder;
        app::RecoverySummary s = Run(&recorder);
        EXPECT_EQ(s.status, app::RecoveryStatus::Done);
        EXPECT_EQ(s.recovered, size_t(kFiles));
        std::vector<std::string> paths;
        for (size_t i = 0; i < recorder.reports.size(); ++i) {
            // Reports must arrive in list order, whatever the number of writers.
            EXPECT_EQ(recorder.reports[i].index, i);
            paths.push_back(fs::path(recorder.reports[i].path).lexically_relative(dir / folder).string());
        }
        return paths;
    };
    const std::vector<std::string> one = run(1, "one"), four = run(4, "four");
    ASSERT_EQ(one.size(), size_t(kFiles));
    EXPECT_EQ(one, four);
    // The n-th "same.txt" of a folder in list order has the n-th name and its own bytes.
    int inRoot = 0, inOdd = 0;
    // Only multiples of 3 are same.txt files. Each folder keeps its own counter, because suffixes
    // are counted per folder.
    for (int k = 0; k < kFiles; k += 3) {
        int& n = k % 2 ? inOdd : inRoot;
        const std::string expected =
            std::string(k % 2 ? "Odd/" : "") + (n == 0 ? "same.txt" : "same (" + std::to_string(n) + ").txt");
        ++n;
        EXPECT_EQ(four[size_t(k)], expected);
        EXPECT_EQ(Slurp(dir / "four" / expected), std::to_string(k));
    }
}

// A cancel among many small files in flight: what was reported recovered is there, whole,
// in list order; nothing else stands in the folder (no temporary or partly named file).
TEST_F(RecoveryJobTest, CancelAmongSmallFilesInFlightKeepsOnlyTheReportedFiles) {
    for (int k = 0; k < 400; ++k) {
        const std::string text = "file " + std::to_string(k);
        // Skipping the five characters of "file " leaves the number, so k=7 is named n7.txt and
        // holds "file 7".
        const std::u16string name = u"n" + std::u16string(text.begin() + 5, text.end()) + u".txt";
        Node(u"/", name.c_str(), text);
    }
    options.writers = 4;
    Recorder recorder;
    recorder.onStart = [&](size_t i) {
        // Files from index 150 on may never start, so at most 150 can be recovered.
        if (i == 150) control.cancel = true;
    };
    app::RecoverySummary s = Run(&recorder);
    EXPECT_EQ(s.status, app::RecoveryStatus::Cancelled);
    std::vector<std::string> expected;
    size_t i = 0;
    // Walks the leading run of Recovered reports. Each must carry its list index and its whole
    // text.
    for (; i < recorder.reports.size() && recorder.reports[i].outcome == app::FileOutcome::Recovered; ++i) {
        EXPECT_EQ(recorder.reports[i].index, i);
        expected.push_back("n" + std::to_string(i) + ".txt");
        EXPECT_EQ(Slurp(recorder.reports[i].path), "file " + std::to_string(i));
    }
    EXPECT_EQ(s.recovered, i);
    EXPECT_LE(i, 150u);
    ASSERT_EQ(recorder.reports.size(), i + 1);  // then the one file reported cancelled
    EXPECT_EQ(recorder.reports[i].outcome, app::FileOutcome::Cancelled);
    // Sorted to match Listing. The folder must hold exactly the reported files and nothing else.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir / "out"), expected);
}

TEST_F(RecoveryJobTest, UnusableDestinationIsRefusedBeforeAnything) {
    std::ofstream(dir / "file") << "x";
    Node(u"/", u"a.txt", "a");
    // An existing regular file as the destination is refused before any node is handled.
    options.destination = (dir / "file").string();
    app::RecoverySummary s = Run();
    EXPECT_EQ(s.status, app::RecoveryStatus::Refused);
    // The message ends with the system's text for writing into a path that is not a folder.
    EXPECT_EQ(s.refusal, "cannot write to " + (dir / "file").string() + ": Not a directory");
    // A destination that does not exist yet, nested two levels deep, is created and used.
    options.destination = (dir / "made" / "below").string();
    s = Run();
    EXPECT_EQ(s.recovered, 1u);
    EXPECT_EQ(Slurp(dir / "made" / "below" / "a.txt"), "a");
}

}  // namespace
