// CPathDlg (dialog 165): the results view of the scan page. The folder tree (1038, with
// three-state check boxes) on the left and the deleted-file list (1044) on the right,
// filled by the results walk while the scan runs; the folder selection that narrows the
// list; the check marks kept in step between tree and list; find and filter.
//
// Threads. The walk runs on the scan worker, but every result node, tree item and list row
// is created, changed and read on the user-interface thread only. The worker hands each new
// node over through a small queue guarded by one mutex; a timer on the user-interface
// thread takes the queue over once per frame and inserts what it can within a time budget,
// so the view stays responsive however fast the walk is. The newest status text and the
// walk's progress travel the same way, so they cost at most one repaint per frame. Because
// of this hand-over, nothing the user-interface thread reads (nodes, rows, checked count,
// tree) needs a lock, and the user may select folders, check, sort and filter while the
// walk runs. When the walk ends the worker waits until the queue is empty and the
// after-walk steps ran; the user-interface thread must therefore keep its event loop
// running while RunResultsWalk runs on another thread, and the view must outlive the call.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "presentation/result_node.h"
#include "core/run_control.h"
#include "presentation/file_list_item.h"
#include "presentation/filter_dlg.h"
#include "presentation/scan_walk_record.h"

class CCheck3TreeCtrl;
class CMyListCtrl;
class Check3TreeItem;
class QLineEdit;

class CPathDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPathDlg(QWidget* parent = nullptr);
    ~CPathDlg() override;

    struct WalkOutcome {
        bool finished = true;    // false when the user cancelled the walk
        int rowCount = 0;        // list rows when the walk ended
        int64_t hiddenPoor = 0;  // files of the type selection left out for a Poor or None chance
    };

    // Runs the results walk from `root` (the walk chain's root record; records for the
    // folders met are appended to its chain) with `volumePath` starting every folder path,
    // offering deleted files rated 1 or 2 that pass `typeSelection`. Holds while `run` is
    // paused and ends early when it is cancelled. Afterwards the first top-level item is expanded and
    // highlighted and row 0 selected. Called on the scan worker (or on the user-interface
    // thread, which then fills the views directly).
    // With `allChances`, files rated Poor or None and unrated ones are offered too.
    WalkOutcome RunResultsWalk(ScanWalkRecord* root, const std::u16string& volumePath, int32_t typeSelection,
                               app::RunControl& run, bool allChances = false);

    // ---- user-interface thread ----
    // The volume path that begins the folder paths of the results (a walk sets it; a loaded
    // scan result file sets it before adding its nodes).
    void SetVolumePath(const std::u16string& volumePath);
    // The tree item for a file `name` in `folderPath`, with its folder items (made-up folders
    // get none; folders match without regard to case).
    Check3TreeItem* InsertResultItem(const QString& folderPath, const QString& name);
    // Makes the node's row (when the list shows the item's folder) and takes the node over.
    void AddResultRow(std::unique_ptr<_sFileNodeInfo> node, Check3TreeItem* item);
    // Tree item, node and row of one result (a node of a loaded scan result file, say);
    // with `announce`, the first result sends showResults. Returns the node, or null.
    _sFileNodeInfo* AddResult(std::unique_ptr<_sFileNodeInfo> node, bool announce);

    void ShowFolder(Check3TreeItem* item);
    void ApplyTreeCheck(Check3TreeItem* item, int state);
    void SetTreeCheckFromRow(int row, int state);
    // The node of list row `row` (0-based), or null.
    _sFileNodeInfo* NodeForRow(int row) const;
    void ClearResults();

    // The header click on column 0: check or uncheck every row.
    void CheckAll();

    // The scan page's Find and Filter buttons: run the dialog modally and narrow the list.
    void Find();
    // `remembered` (may be null) starts the dialog and receives its state on OK.
    void Filter(CFilterDlg::Params* remembered);
    void ApplyFind(const QString& text, bool matchCase, bool matchWord);
    void ApplyFilter(const CFilterDlg::Params& params);

    // ---- accessors for recovery, export and preview ----
    CCheck3TreeCtrl* Tree() const { return tree_; }
    CMyListCtrl* List() const { return list_; }
    const std::vector<std::unique_ptr<_sFileNodeInfo>>& Nodes() const { return nodes_; }
    // The nodes of the checked rows, in row order.
    std::vector<_sFileNodeInfo*> CheckedNodes() const;
    // Rows (0-based) whose check mark is set.
    std::vector<int> CheckedRows() const;
    static void MarkSaved(_sFileNodeInfo* node) {
        if (node) node->saved = true;
    }
    Check3TreeItem* ItemForNode(const _sFileNodeInfo* node) const;
    Check3TreeItem* FolderFilter() const { return folderFilter_; }
    bool WalkRunning() const;
    // Whether the first result has announced itself (showResults) since the results were
    // cleared; a new scan or a loaded file starts with false.
    bool FirstResultShown() const { return firstResultShown_; }
    void SetFirstResultShown(bool shown) { firstResultShown_ = shown; }
    // The highest node number handed out (the walk writes it, ClearResults resets it).
    int32_t NodeCounter() const { return nodeCounter_.load(); }
    void SetNodeCounter(int32_t number) { nodeCounter_.store(number); }

signals:
    void showResults(int page);            // UM_SHOW_RESULTS: the first result is there
    void statusText(const QString& text);  // the status line
    void setBusy(bool on);                 // UM_SET_BUSY
    void walkProgress(double percent);     // position of the scan page's progress bar

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Handover {
        std::mutex mutex;
        std::condition_variable drained;
        std::vector<std::unique_ptr<_sFileNodeInfo>> nodes;
        std::optional<QString> status;
        std::optional<double> progress;
        bool running = false;
        bool idle = true;  // nothing queued and nothing in the user-interface thread's hands
    };

    void DrainHandover();
    void InsertNodes(double budgetMs);
    void FinishWalk();
    FileListItem MakeRow(const _sFileNodeInfo& node) const;
    bool ShowsItem(Check3TreeItem* item) const;
    void RelinkRows();
    int NodeIndex(int32_t number) const;
    void OnListItemChanged(int row);
    void OnHeaderClicked(int column);
    void UpdateHeaderImage();
    void ShowCounts(const char* format);
    void Layout();

    CCheck3TreeCtrl* tree_;
    CMyListCtrl* list_;
    QLineEdit* centreMarker_;
    std::vector<std::unique_ptr<_sFileNodeInfo>> nodes_;  // index = number - 1
    std::vector<Check3TreeItem*> itemsByNode_;            // the tree item of each node
    std::vector<FileListItem> rowByNode_;                 // each node's row texts, made once
    Check3TreeItem* folderFilter_ = nullptr;
    bool firstResultShown_ = false;
    std::atomic<int32_t> nodeCounter_{0};
    bool treeUpdating_ = false;
    bool bulkUpdating_ = false;

    QString startFolder_;  // the volume path as the walk's folder paths begin
    QString rootLabel_;    // the one top-level item standing for it
    std::vector<std::unique_ptr<_sFileNodeInfo>> pending_;  // taken over from the worker
    size_t pendingNext_ = 0;
    Handover handover_;
    QTimer drainTimer_;
};
