/*
 * Fills a folder tree and a file list with scan results and keeps their check marks in step. A
 * walk, on a worker or on this thread, copies each result node, the newest status text and the
 * progress into a mutex-guarded hand-over. A frame timer on the user-interface thread moves those
 * nodes into `pending_`, and `InsertNodes` turns them into tree items and rows within a time
 * budget. Nodes live in `nodes_`, beside `itemsByNode_` and `rowByNode_` at the same index, and
 * `NodeIndex` finds them by number. Each node's `row` field holds its 1-based list row, or -1 when
 * the current folder filter hides it. At the end of a walk the worker waits on a condition
 * variable until the queue has drained, then `FinishWalk` runs on the user-interface thread.
 */
#include "presentation/path_dlg.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>
#include <QThread>
#include <chrono>

#include "core/result_paths.h"
#include "controls/check3_tree_ctrl.h"
#include "presentation/find_dlg.h"
#include "presentation/my_list_ctrl.h"

namespace {

constexpr auto kPausePoll = std::chrono::milliseconds(100);  // "Scan is paused" this often
constexpr int kFrameMs = 16;                                 // one drain of the hand-over queue per frame
constexpr double kInsertBudgetMs = 8;                        // work per frame while results arrive
constexpr int kTreeRightFromCentre = 100;  // template: the tree ends this far left of the centre
constexpr int kGap = 4;
constexpr int kMargin = 2;

// The length is passed explicitly, so the view need not be null-terminated.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Built once on first use; `InsertResultItem` skips any path component equal to it.
const QString& MadeUpFolder() {
    static const QString name = ToQString(app::kMadeUpFolderName);
    return name;
}

}  // namespace

// The children are parented to this widget, so Qt deletes them with it. The drain timer gets its
// interval here but is only started by `RunResultsWalk`.
CPathDlg::CPathDlg(QWidget* parent)
    : QWidget(parent),
      tree_(new CCheck3TreeCtrl(this)),
      list_(new CMyListCtrl(this)),
      centreMarker_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("165"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    tree_->setObjectName(QStringLiteral("1038"));
    list_->setObjectName(QStringLiteral("1044"));
    centreMarker_->setObjectName(QStringLiteral("1023"));
    // Never shown; `Layout` only keeps it at the horizontal centre.
    centreMarker_->hide();
    setMinimumSize(200, 120);
    resize(800, 400);

    connect(tree_, &CCheck3TreeCtrl::checkChanged, this, &CPathDlg::ApplyTreeCheck);
    connect(tree_, &CCheck3TreeCtrl::itemSelected, this, &CPathDlg::ShowFolder);
    connect(list_, &CMyListCtrl::itemChanged, this, &CPathDlg::OnListItemChanged);
    connect(list_, &CMyListCtrl::headerClicked, this, &CPathDlg::OnHeaderClicked);
    // When the model reorders or refilters its rows, every node's 1-based `row` must be
    // recomputed, or the tree-to-list check updates would hit the wrong rows.
    connect(list_->Model(), &FileListModel::rowsRelinked, this, &CPathDlg::RelinkRows);
    drainTimer_.setInterval(kFrameMs);
    connect(&drainTimer_, &QTimer::timeout, this, &CPathDlg::DrainHandover);
}

CPathDlg::~CPathDlg() = default;

// ---- the walk (scan worker) ----

CPathDlg::WalkOutcome CPathDlg::RunResultsWalk(ScanWalkRecord* root, const std::u16string& volumePath,
                                               int32_t typeSelection, app::RunControl& run, bool allChances) {
    // `finished` starts true, so a null root or entry returns "finished" with zero rows and no
    // walk.
    WalkOutcome outcome;
    if (!root || !root->entry) return outcome;
    // A blocking queued call made from the user-interface thread to itself would deadlock, so work
    // is run directly there.
    const bool onUiThread = QThread::currentThread() == thread();
    auto onUi = [&](auto work) {
        if (onUiThread)
            work();
        else
            QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    };
    // For example, "/mnt/vol" becomes "/mnt/vol/", and an empty path becomes "/".
    std::u16string startFolder = volumePath;
    if (startFolder.empty() || startFolder.back() != u'/') startFolder += u'/';
    onUi([&] {
        SetVolumePath(startFolder);
        {
            std::lock_guard lock(handover_.mutex);
            handover_.running = true;
        }
        // On the user-interface thread no timer runs during the walk; the queued nodes are
        // inserted afterwards by `FinishWalk`.
        if (!onUiThread) drainTimer_.start(kFrameMs);
    });

    auto post = [&](auto&& change) {
        std::lock_guard lock(handover_.mutex);
        change(handover_);
    };
    // Only the newest status is kept; text the user-interface thread has not yet taken is
    // overwritten.
    auto postStatus = [&](QString text) { post([&](Handover& h) { h.status = std::move(text); }); };

    // New folder records go at the tail of the walk chain.
    ScanWalkRecord* tail = root;
    while (tail->next) tail = tail->next;

    app::WalkOptions options;
    options.typeSelection = typeSelection;
    options.allChances = allChances;
    // The engine's deleted-files folder lists every deleted file a second time; each file is
    // offered once, in its own folder, as the command line prints it.
    options.listOnce = true;
    app::WalkCallbacks callbacks;
    // A true return ends the walk. While the run is paused, the "paused" text is posted at each
    // poll; when `WaitWhilePaused` reports true, the cancel text is posted first.
    callbacks.stopRequested = [&] {
        if (run.WaitWhilePaused(kPausePoll, [&] { postStatus(QStringLiteral("Scan is paused")); })) {
            postStatus(QStringLiteral("Scan is cancalled"));
            return true;
        }
        return false;
    };
    callbacks.rootProgress = [&](float percent) { post([&](Handover& h) { h.progress = percent; }); };
    // The status line shows the display folder followed directly by the file name and a newline.
    callbacks.rated = [&](const std::u16string& displayFolder, const WCHAR* name, int32_t) {
        QString text = ToQString(displayFolder);
        text += QString::fromUtf16(name);
        text += u'\n';
        postStatus(std::move(text));
        if (run.Cancelled()) postStatus(QStringLiteral("Scan cancalled"));
    };
    // The walk's node is copied because its reference is not kept. Setting `idle` to false keeps
    // the worker's final wait blocked until the user-interface thread has inserted the copy.
    callbacks.result = [&](app::FileNodeInfo& node) {
        nodeCounter_.store(node.number);
        auto copy = std::make_unique<_sFileNodeInfo>(node);
        post([&](Handover& h) {
            h.nodes.push_back(std::move(copy));
            h.idle = false;
        });
    };
    // Counts the files the walk passed over; the count is returned in the outcome.
    callbacks.passedOver = [&](int32_t) { ++outcome.hiddenPoor; };
    // `tail` follows the chain's end, so each new folder record is appended without walking the
    // chain again.
    callbacks.folderEntered = [&](CHILD_LINK& folder) {
        tail->next = new ScanWalkRecord{folder.name, folder.entry, nullptr};
        tail = tail->next;
    };
    // The walk is handed the current counter, so numbering continues from results already present.
    int32_t counter = nodeCounter_.load();
    // The walk only reads the snapshot; it takes the entry as the engine's records hand it out.
    outcome.finished =
        app::WalkResults(const_cast<SNAPSHOT_ENTRY*>(root->entry), startFolder, options, callbacks, counter);

    {
        // `running` is cleared under the lock so the next drain can stop the timer. Only a worker
        // waits; on the user-interface thread, waiting would block the drain it waits for.
        std::unique_lock lock(handover_.mutex);
        handover_.running = false;
        if (!onUiThread)
            handover_.drained.wait(lock, [&] { return handover_.idle && handover_.nodes.empty(); });
    }
    // The row count is read inside the user-interface call because `list_` is only touched on that
    // thread.
    onUi([&] {
        FinishWalk();
        outcome.rowCount = list_->RowCount();
    });
    return outcome;
}

// The queued nodes are taken under the lock, but inserted and emitted after it is released, so the
// worker is not blocked while rows are built.
void CPathDlg::DrainHandover() {
    std::optional<QString> status;
    std::optional<double> progress;
    bool running = false;
    {
        std::lock_guard lock(handover_.mutex);
        for (auto& node : handover_.nodes) pending_.push_back(std::move(node));
        handover_.nodes.clear();
        // Swapping leaves the hand-over's optionals empty, so each status or progress value is
        // emitted at most once.
        status.swap(handover_.status);
        progress.swap(handover_.progress);
        running = handover_.running;
    }
    InsertNodes(kInsertBudgetMs);
    if (progress) emit walkProgress(*progress);
    if (status) emit statusText(*status);
    // While rows wait, the next slice comes as soon as the events in between (input,
    // painting) are served, not a frame later: waiting half of each frame idle made the
    // rows of a large volume take twice as long to arrive as the insertion itself.
    const int interval = pendingNext_ < pending_.size() ? 0 : kFrameMs;
    if (drainTimer_.isActive() && drainTimer_.interval() != interval) drainTimer_.setInterval(interval);
    // While rows remain, `idle` stays false and the worker keeps waiting.
    if (pendingNext_ < pending_.size()) return;
    std::lock_guard lock(handover_.mutex);
    // If the worker queued more after the swap, `idle` stays false and the next tick takes those
    // nodes. The timer stops only once the walk has ended and the queue is empty.
    if (handover_.nodes.empty()) {
        handover_.idle = true;
        if (!running) drainTimer_.stop();
        handover_.drained.notify_all();
    }
}

// A negative budget removes the time limit, so every pending node is inserted; `FinishWalk` relies
// on this.
void CPathDlg::InsertNodes(double budgetMs) {
    QElapsedTimer clock;
    clock.start();
    std::vector<FileListItem> batch;
    while (pendingNext_ < pending_.size()) {
        // `pendingNext_` is a cursor, so consumed entries are not erased one by one; their
        // moved-from slots stay until the vector is cleared.
        std::unique_ptr<_sFileNodeInfo> node = std::move(pending_[pendingNext_++]);
        const QString name = QString::fromUtf16(node->Name());
        Check3TreeItem* item = InsertResultItem(ToQString(node->DisplayFolder()), name);
        // When no tree item is made, the node is destroyed with its `unique_ptr` at the end of the
        // iteration.
        if (item) {
            if (!firstResultShown_) {
                firstResultShown_ = true;
                emit showResults(1);
            }
            item->data = node.get();
            FileListItem row = MakeRow(*node);
            if (ShowsItem(item)) {
                batch.push_back(row);
                // This is a 1-based row counted before the batch is appended. For example, with 10
                // rows present and 3 in the batch, the node gets row 13.
                node->row = list_->RowCount() + int(batch.size());
            }
            itemsByNode_.push_back(item);
            rowByNode_.push_back(std::move(row));
            nodes_.push_back(std::move(node));
        }
        // The clock is read only after every 64th node, to keep timing cheap, so a slice can
        // overrun the budget by up to 63 insertions.
        if ((pendingNext_ & 63) == 0 && budgetMs >= 0 && clock.elapsed() >= budgetMs) break;
    }
    // The whole slice goes into the model in one append.
    list_->Model()->AppendRows(std::move(batch));
    // Once everything is consumed the vector is emptied and the cursor reset, so `pending_` does
    // not keep growing across drains.
    if (pendingNext_ == pending_.size()) {
        pending_.clear();
        pendingNext_ = 0;
    }
}

// The timer is stopped first so no tick interleaves. The drain then collects the last queued nodes
// and their status, and `InsertNodes(-1)` inserts them without a budget.
void CPathDlg::FinishWalk() {
    drainTimer_.stop();
    DrainHandover();
    InsertNodes(-1);  // whatever a walk on this thread queued
    if (Check3TreeItem* first = tree_->FirstTopLevel()) {
        tree_->ExpandItem(first);
        tree_->SetDropHighlight(first);
    }
    if (list_->RowCount() > 0) list_->selectRow(0);
}

bool CPathDlg::WalkRunning() const {
    // Locking changes the mutex, which this const method can only reach through a `const_cast`.
    std::lock_guard lock(const_cast<Handover&>(handover_).mutex);
    return handover_.running;
}

// ---- items, nodes and rows ----

void CPathDlg::SetVolumePath(const std::u16string& volumePath) {
    startFolder_ = ToQString(volumePath);
    if (!startFolder_.endsWith(u'/')) startFolder_ += u'/';
    // For example, "/mnt/vol/" gives the label "/mnt/vol", while "/" stays "/" because chopping it
    // would leave nothing.
    rootLabel_ = startFolder_.size() > 1 ? startFolder_.chopped(1) : startFolder_;
}

Check3TreeItem* CPathDlg::InsertResultItem(const QString& folderPath, const QString& name) {
    Check3TreeItem* parent = nullptr;
    QStringView rest(folderPath);
    // The volume path is one top-level item, so the tree has one root as on a drive letter.
    if (!startFolder_.isEmpty() && folderPath.startsWith(startFolder_)) {
        parent = tree_->FindChild(nullptr, rootLabel_);
        if (!parent) parent = tree_->InsertItem(nullptr, rootLabel_);
        rest = rest.mid(startFolder_.size());
    }
    // Empty components from doubled or trailing slashes are skipped. For example, "/mnt/vol/a//b/"
    // under "/mnt/vol/" yields root → a → b.
    for (QStringView component : rest.split(u'/')) {
        if (component.isEmpty() || component == MadeUpFolder()) continue;
        const QString text = component.toString();
        Check3TreeItem* found = tree_->FindChild(parent, text);
        parent = found ? found : tree_->InsertItem(parent, text);
    }
    // The file item is always a new one, so two results with the same folder and name get two
    // items.
    return tree_->InsertItem(parent, name);
}

FileListItem CPathDlg::MakeRow(const _sFileNodeInfo& node) const {
    FileListItem row;
    row.name = QString::fromUtf16(node.Name());
    row.path = ToQString(node.DisplayFolder());
    // Without an entry the created and modified texts stay empty.
    if (const SNAPSHOT_ENTRY* entry = node.Entry()) {
        row.created = filelist::TimeText(entry->created);
        row.modified = filelist::TimeText(entry->modified);
    }
    row.number = node.number;
    row.chance = node.chance;
    return row;
}

// Only proper descendants of the filter count, because the walk up starts at the parent; a null
// item shows only when there is no filter.
bool CPathDlg::ShowsItem(Check3TreeItem* item) const {
    if (!folderFilter_) return true;
    for (Check3TreeItem* up = item ? item->parent : nullptr; up; up = up->parent)
        if (up == folderFilter_) return true;
    return false;
}

void CPathDlg::AddResultRow(std::unique_ptr<_sFileNodeInfo> node, Check3TreeItem* item) {
    if (!node) return;
    FileListItem row = MakeRow(*node);
    node->row = -1;
    if (ShowsItem(item)) {
        list_->Model()->AppendRows({row});
        // After the append, the row count equals the new row's 1-based number.
        node->row = list_->RowCount();
    }
    itemsByNode_.push_back(item);
    rowByNode_.push_back(std::move(row));
    nodes_.push_back(std::move(node));
}

_sFileNodeInfo* CPathDlg::AddResult(std::unique_ptr<_sFileNodeInfo> node, bool announce) {
    if (!node) return nullptr;
    Check3TreeItem* item =
        InsertResultItem(ToQString(node->DisplayFolder()), QString::fromUtf16(node->Name()));
    if (!item) return nullptr;
    if (announce && !firstResultShown_) {
        firstResultShown_ = true;
        emit showResults(1);
    }
    _sFileNodeInfo* added = node.get();
    item->data = added;
    AddResultRow(std::move(node), item);
    return added;
}

// Fast path: when number n sits at index n-1, as when numbers run 1..n in order, there is no scan.
// Otherwise a linear search is done, and -1 is returned when the number is absent.
int CPathDlg::NodeIndex(int32_t number) const {
    if (number >= 1 && size_t(number) <= nodes_.size() && nodes_[size_t(number - 1)]->number == number)
        return number - 1;
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i]->number == number) return int(i);
    return -1;
}

_sFileNodeInfo* CPathDlg::NodeForRow(int row) const {
    const FileListItem* item = list_->Model()->Row(row);
    if (!item) return nullptr;
    const int index = NodeIndex(item->number);
    return index < 0 ? nullptr : nodes_[size_t(index)].get();
}

Check3TreeItem* CPathDlg::ItemForNode(const _sFileNodeInfo* node) const {
    if (!node) return nullptr;
    const int index = NodeIndex(node->number);
    // The pointer is compared too, so a node that merely shares its number with a stored one gets
    // null.
    return index < 0 || nodes_[size_t(index)].get() != node ? nullptr : itemsByNode_[size_t(index)];
}

// Rows hidden by the current order or filter keep -1; the rest get their position plus 1.
void CPathDlg::RelinkRows() {
    for (auto& node : nodes_) node->row = -1;
    const auto& rows = list_->Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int index = NodeIndex(rows[i].number);
        if (index >= 0) nodes_[size_t(index)]->row = int(i + 1);
    }
}

std::vector<int> CPathDlg::CheckedRows() const {
    std::vector<int> rows;
    const auto& all = list_->Rows();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].checked) rows.push_back(int(i));
    return rows;
}

std::vector<_sFileNodeInfo*> CPathDlg::CheckedNodes() const {
    std::vector<_sFileNodeInfo*> out;
    for (int row : CheckedRows())
        if (_sFileNodeInfo* node = NodeForRow(row)) out.push_back(node);
    return out;
}

// ---- tree and list in step ----

void CPathDlg::ShowFolder(Check3TreeItem* item) {
    // Stored first so that nodes inserted later by a running walk are tested against this folder.
    folderFilter_ = item;
    for (auto& node : nodes_) node->row = -1;
    std::vector<FileListItem> rows;
    CCheck3TreeCtrl::ForEachLeaf(item, [&](Check3TreeItem* leaf) {
        auto* node = static_cast<_sFileNodeInfo*>(leaf->data);
        // Folders and nodes without an entry get no row. A true return continues the leaf walk.
        if (!node || !node->Entry() || node->Entry()->isDirectory) return true;
        const int index = NodeIndex(node->number);
        if (index < 0) return true;
        FileListItem row = rowByNode_[size_t(index)];
        // Only a fully checked leaf (state 1) gives a checked row.
        row.checked = CCheck3TreeCtrl::GetCheckState(leaf) == 1 ? 1 : 0;
        rows.push_back(std::move(row));
        node->row = int(rows.size());
        return true;
    });
    list_->ResetSortState();
    list_->Model()->ResetRows(std::move(rows));
    UpdateHeaderImage();
    ShowCounts("Total number of files: %1  Selected number of files: %2");
    treeUpdating_ = false;
}

// `treeUpdating_` stops `OnListItemChanged` from echoing each row change back into the tree. Only
// leaves that have a list row are touched, and the walk stops at the first leaf once the list is
// empty.
void CPathDlg::ApplyTreeCheck(Check3TreeItem* item, int state) {
    emit setBusy(true);
    treeUpdating_ = true;
    CCheck3TreeCtrl::ForEachLeaf(item, [&](Check3TreeItem* leaf) {
        if (list_->RowCount() == 0) return false;
        auto* node = static_cast<_sFileNodeInfo*>(leaf->data);
        if (!node || node->row == -1) return true;
        // The stored row is 1-based; the model is indexed from 0.
        const FileListItem* row = list_->Model()->Row(node->row - 1);
        if (row && row->checked != state) list_->SetItemChecked(node->row - 1, state);
        return true;
    });
    UpdateHeaderImage();
    list_->viewport()->update();
    ShowCounts("Total number of files: %1  Selected number of files: %2");
    treeUpdating_ = false;
    emit setBusy(false);
}

void CPathDlg::SetTreeCheckFromRow(int row, int state) {
    _sFileNodeInfo* node = NodeForRow(row);
    Check3TreeItem* item = ItemForNode(node);
    if (!item) return;
    tree_->SetCheckState(item, state);
    // After the leaf is set, its ancestors' three-state marks are recomputed from it.
    tree_->RecomputeAncestors(item, state);
}

void CPathDlg::OnListItemChanged(int row) {
    // This is the guard against feedback from `ApplyTreeCheck` and `CheckAll`.
    if (treeUpdating_ || bulkUpdating_) return;
    if (const FileListItem* item = list_->Model()->Row(row)) SetTreeCheckFromRow(row, item->checked);
    UpdateHeaderImage();
    ShowCounts("Total number of files: %1  Select number of files: %2");
}

void CPathDlg::OnHeaderClicked(int column) {
    if (column == FileListModel::kCheck)
        CheckAll();
    else
        list_->SortColumn(column);
}

void CPathDlg::CheckAll() {
    emit setBusy(true);
    // "None" turns into "all"; any other header image, including a partial one, turns into "none".
    const int image = list_->HeaderImage() == FileListModel::kHeaderNone ? FileListModel::kHeaderAll
                                                                         : FileListModel::kHeaderNone;
    list_->SetHeaderImage(image);
    const int target = image == FileListModel::kHeaderAll ? 1 : 0;
    bulkUpdating_ = true;
    // With `bulkUpdating_` set, the per-row tree updates are suppressed. The tree is then set
    // once, from the selected item or else the first top-level item.
    for (int row = 0; row < list_->RowCount(); ++row) list_->SetItemChecked(row, target);
    bulkUpdating_ = false;
    Check3TreeItem* item = tree_->SelectedItem();
    if (!item) item = tree_->FirstTopLevel();
    tree_->SetSubtreeState(item, target);
    update();
    ShowCounts("Total number of files: %1  Select number of files: %2");
    emit setBusy(false);
}

void CPathDlg::UpdateHeaderImage() { list_->SetHeaderImage(list_->Model()->HeaderImageForCounts()); }

void CPathDlg::ShowCounts(const char* format) {
    // %1 is the number of rows shown and %2 the number checked.
    emit statusText(QString::fromLatin1(format).arg(list_->RowCount()).arg(list_->CheckedCount()));
}

void CPathDlg::ClearResults() {
    {
        std::lock_guard lock(handover_.mutex);
        handover_.nodes.clear();
        handover_.status.reset();
        handover_.progress.reset();
    }
    pending_.clear();
    pendingNext_ = 0;
    list_->Model()->Clear();
    // Reset before `DeleteAllItems`, because the filter points into the tree that call empties.
    folderFilter_ = nullptr;
    list_->SetHeaderImage(FileListModel::kHeaderNone);
    tree_->DeleteAllItems();
    // Node numbering starts again from 1 for the next results.
    nodeCounter_.store(0);
    nodes_.clear();
    itemsByNode_.clear();
    rowByNode_.clear();
}

// ---- find and filter ----

void CPathDlg::ApplyFind(const QString& text, bool matchCase, bool matchWord) {
    list_->FilterByName(text, matchCase, matchWord);
}

void CPathDlg::ApplyFilter(const CFilterDlg::Params& params) {
    // Mode 0 filters by category and mode 1 by date; any other mode leaves the list unchanged.
    if (params.mode == 0)
        list_->FilterByType(params.category);
    else if (params.mode == 1)
        list_->FilterByDate(params.dateKind, params.from, params.to);
}

void CPathDlg::Find() {
    CFindDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted) ApplyFind(dialog.findText, dialog.matchCase, dialog.matchWord);
}

void CPathDlg::Filter(CFilterDlg::Params* remembered) {
    CFilterDlg dialog(this, remembered);
    if (dialog.exec() != QDialog::Accepted) return;
    // The caller's copy is updated only on OK, and before the filter is applied.
    if (remembered) *remembered = dialog.params;
    ApplyFilter(dialog.params);
}

// ---- layout ----

void CPathDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CPathDlg::Layout() {
    const int w = width();
    const int h = height();
    // For example, at width 800 the tree ends at max(62, 300) = 300, the list starts at 304 with
    // width 494, and the marker sits at x 390.
    const int treeRight = std::max(kMargin + 60, w / 2 - kTreeRightFromCentre);
    tree_->setGeometry(kMargin, kMargin, treeRight - kMargin, h - 2 * kMargin);
    const int listLeft = treeRight + kGap;
    list_->setGeometry(listLeft, kMargin, std::max(10, w - kMargin - listLeft), h - 2 * kMargin);
    centreMarker_->setGeometry(w / 2 - 10, kMargin, 20, 20);
    update();
}
