// The results view on a hand-built snapshot: the walk on a worker thread fills tree, nodes
// and list; made-up folders and letter case in the tree; the folder selection; check marks
// between tree and list; check-all and the header images; row links after sort and filter;
// pause and cancel of the walk.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "presentation/path_dlg.h"
#include "core/snapshot_tree.h"
#include "controls/check3_tree_ctrl.h"
#include "platform/filetime.h"
#include "presentation/my_list_ctrl.h"

namespace {

using testtree::Tree;

// /vol: Docs/{report.doc 1, notes.txt 2, old.doc 3, Sub/{A.JPG 2}}, docs/{b.txt 1},
// a lost-parent folder holding lost.png 1, top.txt 1, a deleted folder Gone rated 1
// without offered files, and the deleted-files folder listing the deleted files again.
struct Sample {
    Tree t;
    SNAPSHOT_ENTRY *docs, *sub, *docs2, *lostDir, *gone, *deletedDir;
    Sample() {
        docs = t.Dir(u"Docs");
        sub = t.Dir(u"Sub");
        docs2 = t.Dir(u"docs");
        lostDir = t.Dir(u"ERROR LOADING STRING", true);
        gone = t.Dir(u"Gone", true);
        gone->chance = 1;
        deletedDir = t.Dir(u"ERROR LOADING STRING");
        t.Add(t.root, docs);
        std::vector<SNAPSHOT_ENTRY*> deleted;
        auto file = [&](SNAPSHOT_ENTRY* dir, const char16_t* name, int chance, long long modified) {
            SNAPSHOT_ENTRY* f = t.File(name, chance);
            f->created = platform::UnixToFileTime(modified - 3600);
            f->modified = platform::UnixToFileTime(modified);
            t.Add(dir, f);
            deleted.push_back(f);
        };
        file(docs, u"report.doc", 1, 1600000000);
        file(docs, u"notes.txt", 2, 1600003000);
        file(docs, u"old.doc", 3, 1600000000);
        t.Add(docs, sub);
        file(sub, u"A.JPG", 2, 1500000000);
        t.Add(t.root, docs2);
        file(docs2, u"b.txt", 1, 1400000000);
        t.Add(t.root, lostDir);
        file(lostDir, u"lost.png", 1, 1300000000);
        file(t.root, u"top.txt", 1, 1200000000);
        t.Add(t.root, gone);
        t.Add(t.root, deletedDir);
        for (SNAPSHOT_ENTRY* e : deleted) t.Add(deletedDir, e);
    }
};

// Runs the walk on a worker thread while this thread keeps its event loop going, as the
// scan worker and the user-interface thread do.
CPathDlg::WalkOutcome Walk(CPathDlg& view, ScanWalkRecord& root, int32_t types = 1) {
    std::atomic<bool> done{false};
    CPathDlg::WalkOutcome outcome;
    app::RunControl run;
    std::thread worker([&] {
        outcome = view.RunResultsWalk(&root, u"/vol", types, run);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    return outcome;
}

void FreeChain(ScanWalkRecord& root) {
    while (root.next) {
        ScanWalkRecord* next = root.next->next;
        delete root.next;
        root.next = next;
    }
}

class ResultsView : public ::testing::Test {
protected:
    void SetUp() override {
        root.entry = sample.t.root;
        view.resize(900, 400);
        view.show();
    }
    void TearDown() override {
        view.ClearResults();
        FreeChain(root);
    }

    Check3TreeItem* Item(std::initializer_list<const char*> path) {
        Check3TreeItem* item = view.Tree()->TreeModel()->Root();
        for (const char* text : path) {
            Check3TreeItem* child = view.Tree()->FindChild(item, QString::fromUtf8(text));
            if (!child) return nullptr;
            item = child;
        }
        return item;
    }
    std::vector<QString> ListNames() const {
        std::vector<QString> out;
        for (const auto& row : view.List()->Rows()) out.push_back(row.name);
        return out;
    }
    std::vector<QString> CheckedNames() const {
        std::vector<QString> out;
        for (const auto& row : view.List()->Rows())
            if (row.checked) out.push_back(row.name);
        return out;
    }
    // Node rows must name the row that holds each node's record, or -1.
    void ExpectLinksCurrent() {
        std::vector<int> seen(view.Nodes().size() + 1, 0);
        for (const auto& node : view.Nodes()) {
            if (node->row == -1) continue;
            ASSERT_GE(node->row, 1);
            ASSERT_LE(node->row, view.List()->RowCount());
            EXPECT_EQ(view.List()->Rows()[size_t(node->row - 1)].number, node->number);
        }
        for (const auto& row : view.List()->Rows())
            EXPECT_EQ(view.Nodes()[size_t(row.number - 1)]->row >= 1, true);
    }
    void ClickState(Check3TreeItem* item) {
        view.Tree()->scrollTo(view.Tree()->TreeModel()->IndexOf(item));
        QTest::mouseClick(view.Tree()->viewport(), Qt::LeftButton, {},
                          view.Tree()->StateImageRect(item).center());
    }
    void ClickText(Check3TreeItem* item) {
        view.Tree()->scrollTo(view.Tree()->TreeModel()->IndexOf(item));
        const QRect r = view.Tree()->visualRect(view.Tree()->TreeModel()->IndexOf(item));
        QTest::mouseClick(view.Tree()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    }

    Sample sample;
    ScanWalkRecord root;
    CPathDlg view;
};

TEST_F(ResultsView, WalkFillsTreeNodesAndListOnce) {
    QSignalSpy shown(&view, &CPathDlg::showResults);
    const CPathDlg::WalkOutcome outcome = Walk(view, root);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.rowCount, 7);
    EXPECT_EQ(ListNames(), (std::vector<QString>{"report.doc", "notes.txt", "A.JPG", "b.txt", "lost.png",
                                                 "top.txt", "Gone"}));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), 1);
    EXPECT_EQ(view.NodeCounter(), 7);
    for (size_t i = 0; i < view.Nodes().size(); ++i) {
        EXPECT_EQ(view.Nodes()[i]->number, int(i + 1));
        EXPECT_EQ(view.Nodes()[i]->row, int(i + 1));
    }
    // One top-level item for the volume; the lost-parent file sits under its nearest real folder.
    ASSERT_EQ(view.Tree()->TreeModel()->Root()->children.size(), 1u);
    EXPECT_EQ(view.Tree()->FirstTopLevel()->text, "/vol");
    EXPECT_TRUE(Item({"/vol", "lost.png"}));
    EXPECT_EQ(view.List()->Rows()[4].path, "/vol/");
    EXPECT_EQ(view.NodeForRow(4)->folderPath, u"/vol/ERROR LOADING STRING/");
    for (const auto& row : view.List()->Rows()) EXPECT_FALSE(row.path.contains("ERROR LOADING STRING"));
    // "Docs" and "docs" share the item of the name met first.
    Check3TreeItem* docs = Item({"/vol", "Docs"});
    ASSERT_TRUE(docs);
    EXPECT_EQ(Item({"/vol", "docs"}), docs);
    EXPECT_EQ(docs->children.size(), 4u);  // report.doc, notes.txt, Sub, b.txt
    EXPECT_TRUE(Item({"/vol", "DOCS", "b.txt"}));
    EXPECT_EQ(view.List()->Rows()[3].path, "/vol/docs/");
    // The deleted folder becomes a leaf named like its folder item.
    EXPECT_TRUE(Item({"/vol", "Gone", "Gone"}));
    // The chain got a record for every folder walked.
    std::vector<std::u16string> chain;
    for (ScanWalkRecord* r = root.next; r; r = r->next) chain.push_back(r->name->name);
    EXPECT_EQ(chain, (std::vector<std::u16string>{u"Docs", u"Sub", u"docs", u"ERROR LOADING STRING",
                                                  u"ERROR LOADING STRING"}));
    // After the walk: the top item is expanded and highlighted, row 0 selected.
    EXPECT_TRUE(view.Tree()->isExpanded(view.Tree()->TreeModel()->IndexOf(view.Tree()->FirstTopLevel())));
    EXPECT_EQ(view.Tree()->SelectedItem(), view.Tree()->FirstTopLevel());
    EXPECT_TRUE(view.List()->selectionModel()->isRowSelected(0, {}));
    // Texts of a row.
    const FileListItem& first = view.List()->Rows()[0];
    EXPECT_EQ(first.chance, 1);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(first.modified.size(), 16);
}

TEST_F(ResultsView, TypeSelectionImagesOnly) {
    Walk(view, root, 10);
    EXPECT_EQ(ListNames(), (std::vector<QString>{"A.JPG", "lost.png"}));
}

TEST_F(ResultsView, FolderSelectionRefillsListAndResetsSort) {
    Walk(view, root);
    view.List()->SortColumn(1);
    EXPECT_EQ(view.List()->SortState(1), 1);
    ClickText(Item({"/vol", "Docs"}));
    EXPECT_EQ(view.FolderFilter(), Item({"/vol", "Docs"}));
    EXPECT_EQ(ListNames(), (std::vector<QString>{"report.doc", "notes.txt", "A.JPG", "b.txt"}));
    EXPECT_EQ(view.List()->SortState(1), 0);
    ExpectLinksCurrent();
    EXPECT_EQ(view.Nodes()[4]->row, -1);
    // A file item shows a list of that one file.
    ClickText(Item({"/vol", "top.txt"}));
    EXPECT_EQ(ListNames(), (std::vector<QString>{"top.txt"}));
    // A folder whose only leaf is a directory node shows an empty list with the all image.
    view.ShowFolder(Item({"/vol", "Gone"}));
    EXPECT_EQ(view.List()->RowCount(), 0);
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderAll);
}

TEST_F(ResultsView, CheckingAFolderChecksExactlyTheRowsTheListHolds) {
    Walk(view, root);
    view.ShowFolder(Item({"/vol", "Docs", "Sub"}));
    ASSERT_EQ(ListNames(), (std::vector<QString>{"A.JPG"}));
    QSignalSpy status(&view, &CPathDlg::statusText);
    ClickState(Item({"/vol", "Docs"}));
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs"})), 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "report.doc"})), 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol"})), 2);  // its siblings are not checked
    EXPECT_EQ(CheckedNames(), (std::vector<QString>{"A.JPG"}));
    EXPECT_EQ(view.List()->CheckedCount(), 1);
    EXPECT_EQ(view.Nodes()[0]->row, -1);  // not in the list, not touched
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.last().at(0).toString(), "Total number of files: 1  Selected number of files: 1");
    // The whole volume: rows take the tree's marks.
    view.ShowFolder(Item({"/vol"}));
    EXPECT_EQ(CheckedNames(), (std::vector<QString>{"report.doc", "notes.txt", "A.JPG", "b.txt"}));
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderSome);
}

TEST_F(ResultsView, UncheckingOneFileMakesAncestorsPartlyChecked) {
    Walk(view, root);
    ClickState(Item({"/vol"}));
    EXPECT_EQ(view.List()->CheckedCount(), 7);
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderAll);
    // Uncheck A.JPG in the list: Sub, Docs and /vol become partly checked.
    view.List()->SetItemChecked(2, 0);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "Sub", "A.JPG"})), 0);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "Sub"})), 0);  // its only file
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs"})), 2);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol"})), 2);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "report.doc"})), 1);
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderSome);
    // Checking it again from the tree makes the ancestors whole again.
    ClickState(Item({"/vol", "Docs", "Sub", "A.JPG"}));
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs"})), 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol"})), 1);
    EXPECT_EQ(view.List()->Rows()[2].checked, 1);
    // A partly checked folder clicked becomes unchecked with everything below it.
    view.List()->SetItemChecked(0, 0);
    ClickState(Item({"/vol", "Docs"}));
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs"})), 0);
    EXPECT_EQ(CheckedNames(), (std::vector<QString>{"lost.png", "top.txt", "Gone"}));
}

TEST_F(ResultsView, CheckAllAndHeaderImages) {
    Walk(view, root);
    QSignalSpy busy(&view, &CPathDlg::setBusy);
    QSignalSpy status(&view, &CPathDlg::statusText);
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderNone);
    const QHeaderView* header = view.List()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderAll);
    EXPECT_EQ(view.List()->CheckedCount(), 7);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol"})), 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "Sub", "A.JPG"})), 1);
    ASSERT_EQ(busy.count(), 2);
    EXPECT_EQ(status.last().at(0).toString(), "Total number of files: 7  Select number of files: 7");
    // One row unchecked: some.
    QTest::mouseClick(view.List()->viewport(), Qt::LeftButton, {}, view.List()->CheckZone(1).center());
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderSome);
    EXPECT_EQ(status.last().at(0).toString(), "Total number of files: 7  Select number of files: 6");
    // From some, check-all clears every row and the tree.
    view.CheckAll();
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderNone);
    EXPECT_EQ(view.List()->CheckedCount(), 0);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs"})), 0);
    // A header click on another column sorts instead and leaves the busy state alone.
    busy.clear();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 10, 5));
    EXPECT_EQ(view.List()->SortState(1), 1);
    EXPECT_EQ(busy.count(), 0);
    // Check-all acts on the selected tree item when there is one.
    view.ShowFolder(Item({"/vol", "Docs", "Sub"}));
    view.Tree()->SetDropHighlight(Item({"/vol", "Docs", "Sub"}));
    view.CheckAll();
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "Sub"})), 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "Docs", "report.doc"})), 0);
}

TEST_F(ResultsView, RowLinksFollowSortAndFilter) {
    Walk(view, root);
    view.List()->SortByCode(201);  // names descending
    ExpectLinksCurrent();
    ClickState(Item({"/vol", "Docs"}));
    EXPECT_EQ(CheckedNames(), (std::vector<QString>{"report.doc", "notes.txt", "b.txt", "A.JPG"}));
    ClickState(Item({"/vol", "Docs"}));
    EXPECT_EQ(view.List()->CheckedCount(), 0);
    view.ApplyFilter({0, 1, 0, 0, 0});  // Images
    EXPECT_EQ(ListNames(), (std::vector<QString>{"lost.png", "A.JPG"}));
    ExpectLinksCurrent();
    EXPECT_EQ(view.Nodes()[0]->row, -1);
    ClickState(Item({"/vol", "Docs"}));
    EXPECT_EQ(CheckedNames(), (std::vector<QString>{"A.JPG"}));
    // The list's own change reaches the right tree item after the move.
    view.List()->SetItemChecked(0, 1);
    EXPECT_EQ(CCheck3TreeCtrl::GetCheckState(Item({"/vol", "lost.png"})), 1);
    EXPECT_EQ(view.NodeForRow(0)->number, 5);
    EXPECT_EQ(view.NodeForRow(2), nullptr);
    EXPECT_EQ(view.CheckedNodes().size(), 2u);
}

TEST_F(ResultsView, PauseHoldsTheWalkAndCancelKeepsWhatWasFound) {
    QSignalSpy status(&view, &CPathDlg::statusText);
    app::RunControl run;
    run.SetPaused(true);
    std::atomic<bool> done{false};
    CPathDlg::WalkOutcome outcome;
    std::thread worker([&] {
        outcome = view.RunResultsWalk(&root, u"/vol", 1, run);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !status.isEmpty() && status.last().at(0).toString() == "Scan is paused"; }, 5000));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(view.List()->RowCount(), 0);
    run.Cancel();
    run.SetPaused(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(status.last().at(0).toString(), "Scan is cancalled");
    EXPECT_EQ(outcome.rowCount, 0);
}

// Results that arrive after a folder was selected get a row only below that folder; their
// nodes and tree items are made either way.
TEST_F(ResultsView, LaterResultsFollowTheSelectedFolder) {
    Walk(view, root);
    view.ShowFolder(Item({"/vol", "Docs"}));
    SNAPSHOT_ENTRY* inDocs = sample.t.File(u"late.txt", 1);
    SNAPSHOT_ENTRY* elsewhere = sample.t.File(u"other.txt", 2);
    CHILD_LINK links[] = {{inDocs->names, inDocs}, {elsewhere->names, elsewhere}};
    auto node = [&](int i, const char16_t* folder) {
        auto n = std::make_unique<_sFileNodeInfo>();
        n->folderPath = folder;
        n->link = &links[i];
        n->number = int(view.Nodes().size()) + 1;
        n->chance = links[i].entry->chance;
        return n;
    };
    _sFileNodeInfo* late = view.AddResult(node(0, u"/vol/DOCS/Sub/"), false);
    _sFileNodeInfo* other = view.AddResult(node(1, u"/vol/Else/"), false);
    EXPECT_EQ(ListNames(), (std::vector<QString>{"report.doc", "notes.txt", "A.JPG", "b.txt", "late.txt"}));
    EXPECT_EQ(late->row, 5);
    EXPECT_EQ(other->row, -1);
    EXPECT_EQ(view.ItemForNode(other), Item({"/vol", "Else", "other.txt"}));
    EXPECT_EQ(view.ItemForNode(late), Item({"/vol", "Docs", "Sub", "late.txt"}));
    EXPECT_EQ(view.Nodes().size(), 9u);
}

// The status line gets the newest rated entry once per frame, not a text per entry.
TEST_F(ResultsView, StatusTextsAreCoalesced) {
    SNAPSHOT_ENTRY* many = sample.t.Dir(u"many");
    sample.t.Add(sample.t.root, many);
    for (int i = 0; i < 3000; ++i) sample.t.Add(many, sample.t.File(u"f.txt", 1 + i % 4));
    QSignalSpy status(&view, &CPathDlg::statusText);
    Walk(view, root);
    EXPECT_EQ(view.List()->RowCount(), 7 + 1500);
    EXPECT_LT(status.count(), 300);
    EXPECT_GE(status.count(), 1);
}

TEST_F(ResultsView, ClearResultsEmptiesEverything) {
    Walk(view, root);
    view.ShowFolder(Item({"/vol", "Docs"}));
    view.CheckAll();
    view.ClearResults();
    EXPECT_EQ(view.List()->RowCount(), 0);
    EXPECT_EQ(view.Nodes().size(), 0u);
    EXPECT_EQ(view.Tree()->FirstTopLevel(), nullptr);
    EXPECT_EQ(view.FolderFilter(), nullptr);
    EXPECT_EQ(view.List()->HeaderImage(), FileListModel::kHeaderNone);
    EXPECT_EQ(view.NodeCounter(), 0);
    // Numbers start again at 1.
    FreeChain(root);
    view.SetFirstResultShown(false);
    Walk(view, root);
    EXPECT_EQ(view.Nodes().front()->number, 1);
    EXPECT_EQ(view.List()->RowCount(), 7);
}

}  // namespace
