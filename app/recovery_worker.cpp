#include "app/recovery_worker.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/loaded_node_match.h"
#include "core/recovery_job.h"
#include "core/result_paths.h"
#include "core/shown_file.h"
#include "app/import_scan_result.h"
#include "presentation/path_dlg.h"
#include "presentation/restore_dlg.h"
#include "app/scan_drive.h"
#include "app/ui_call.h"
#include "presentation/my_list_ctrl.h"

namespace {

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::vector<CRecoveryWorker*>& Workers() {
    static std::vector<CRecoveryWorker*> workers;
    return workers;
}

// A status text of the run: on the status line, and to whoever follows the worker.
void Report(CScanDrive& page, const QString& text) {
    page.ShowStatus(text);
    if (CRecoveryWorker* worker = CRecoveryWorker::Of(&page)) emit worker->statusText(text);
}

void SetBusy(CScanDrive& page, bool on) {
    RunOnUiThread(&page, [&] { page.RequestBusy(on); });
}

void MessageBox(CScanDrive& page, const QString& text, const QString& caption) {
    RunOnUiThread(&page, [&] { QMessageBox::information(&page, caption, text); });
}

// What the fresh snapshot of a loaded result reports while it is taken.
class RereadObserver : public app::ScanObserver {
public:
    explicit RereadObserver(CScanDrive& page) : page_(page) {}
    bool StopRequested() override { return page_.RecoveryFlags().cancel.load(); }
    void Progress(uint32_t perMille) override {
        if (int(perMille / 10) == last_) return;
        last_ = int(perMille / 10);
        RunOnUiThread(&page_, [&] { page_.SetProgressPosition(last_); });
    }

private:
    CScanDrive& page_;
    int last_ = -1;
};

// The job's reports turned into the page's: status texts, the bar, the rows' checks.
// The user-interface thread gets them gathered, in one update per frame at most, which
// the job does not wait for (waiting would hold it on every update): the rows done since
// the last update lose their checks, the bar moves, and the status line shows the last
// file's text. Every text still goes to whoever follows the worker, one by one.
class PageObserver : public app::RecoveryObserver {
public:
    PageObserver(CScanDrive& page, const std::vector<_sFileNodeInfo*>& shownNodes, const QString& destination,
                 bool keepPaths)
        : page_(page),
          shownNodes_(shownNodes),
          destination_(destination),
          keepPaths_(keepPaths),
          lastFlush_(std::chrono::steady_clock::now()) {}

    void FileFinished(const app::FileReport& report) override {
        _sFileNodeInfo* node = report.index < shownNodes_.size() ? shownNodes_[report.index] : nullptr;
        if (report.outcome == app::FileOutcome::Cancelled)
            return;  // nothing of it stays; its row keeps its check
        const QString path = report.path.empty() ? PlannedPath(report) : Utf8(report.path);
        QString text;
        switch (report.outcome) {
            case app::FileOutcome::Recovered:
                ++recovered;
                text = QStringLiteral("File %1 Recovered").arg(path);
                break;
            case app::FileOutcome::SavedBefore:
                text = QStringLiteral("File %1 has been saved before.").arg(path);
                break;
            case app::FileOutcome::Failed:
                ++errors;
                text = QStringLiteral("File %1 couldn't be recovered: %2").arg(path, Utf8(report.message));
                break;
            case app::FileOutcome::Cancelled:
                break;
        }
        if (node) rows_.push_back({node, report.outcome == app::FileOutcome::Recovered});
        text_ = text;
        if (CRecoveryWorker* worker = CRecoveryWorker::Of(&page_)) emit worker->statusText(text);
        FlushWhenDue();
    }

    void Progress(const app::RecoveryProgress& progress) override {
        int percent =
            progress.bytesTotal   ? int(double(progress.bytesDone) / double(progress.bytesTotal) * 100.0)
            : progress.filesTotal ? int(double(progress.filesDone) / double(progress.filesTotal) * 100.0)
                                  : 0;
        if (percent == percent_) return;
        percent_ = percent;
        percentChanged_ = true;
        FlushWhenDue();
    }

    // A held run shows where it stands.
    void Paused(bool paused) override {
        if (paused) Flush(true);
    }

    // What was gathered goes to the user-interface thread: the rows first, so their new
    // check count on the status line is replaced by the file's own text. The job does not
    // wait for it: while the last update is not taken yet, rows gather for the next one.
    // With `wait` (a pause, the run's end) it waits until every update so far is shown.
    void Flush(bool wait = false) {
        lastFlush_ = std::chrono::steady_clock::now();
        const bool empty = rows_.empty() && text_.isNull() && !percentChanged_;
        if (!wait && (empty || posted_->load())) return;
        auto batch = std::make_shared<Batch>();
        batch->rows.swap(rows_);
        batch->text = text_;
        batch->percent = percentChanged_ ? percent_ : -1;
        text_ = QString();
        percentChanged_ = false;
        auto show = [this, batch, posted = posted_] {
            for (const Row& row : batch->rows) {
                if (row.saved) CPathDlg::MarkSaved(row.node);
                Uncheck(row.node);
            }
            if (batch->percent >= 0) page_.SetProgressPosition(batch->percent);
            if (!batch->text.isNull()) page_.ShowStatus(batch->text);
            posted->store(false);
        };
        if (wait || QThread::currentThread() == page_.thread()) {
            // Posted calls run in order: once this one ran, the earlier ones have too.
            RunOnUiThread(&page_, show);
        } else {
            posted_->store(true);
            QMetaObject::invokeMethod(&page_, show, Qt::QueuedConnection);
        }
    }

    int recovered = 0;
    int errors = 0;

private:
    // The path a file skipped or failed before it was opened would have had.
    QString PlannedPath(const app::FileReport& report) const {
        QString path = destination_;
        if (!path.endsWith(u'/')) path += u'/';
        const _sFileNodeInfo* node = report.index < shownNodes_.size() ? shownNodes_[report.index] : nullptr;
        if (!node) return path;
        if (keepPaths_) path += QString::fromStdU16String(node->DisplayFolder());
        return path + QString::fromStdU16String(app::SafeComponent(node->Name()));
    }

    // User-interface thread: the node's row loses its check mark.
public:
    void Uncheck(_sFileNodeInfo* node) {
        CPathDlg* view = page_.PathDlg();
        CMyListCtrl* list = view->List();
        auto rowOf = [&](int row) { return row >= 0 && view->NodeForRow(row) == node; };
        auto found = rowByNumber_.find(node->number);
        int row = found == rowByNumber_.end() ? -1 : found->second;
        if (!rowOf(row)) {  // the list was sorted or filtered meanwhile: look again
            rowByNumber_.clear();
            const auto& rows = list->Rows();
            for (size_t i = 0; i < rows.size(); ++i) rowByNumber_[rows[i].number] = int(i);
            found = rowByNumber_.find(node->number);
            row = found == rowByNumber_.end() ? -1 : found->second;
        }
        if (rowOf(row) && list->Rows()[size_t(row)].checked) list->SetItemChecked(row, 0);
    }

private:
    // One frame of the screen: the most the user-interface thread is called.
    static constexpr auto kFrame = std::chrono::milliseconds(16);
    void FlushWhenDue() {
        if (std::chrono::steady_clock::now() - lastFlush_ >= kFrame) Flush();
    }

    struct Row {
        _sFileNodeInfo* node;
        bool saved;
    };
    struct Batch {
        std::vector<Row> rows;
        QString text;
        int percent = -1;  // -1: the bar stays
    };
    CScanDrive& page_;
    const std::vector<_sFileNodeInfo*>& shownNodes_;
    QString destination_;
    bool keepPaths_;
    std::chrono::steady_clock::time_point lastFlush_;
    std::vector<Row> rows_;  // done since the last call, in order
    QString text_;           // the last file's text (null: none since)
    int percent_ = -1;
    bool percentChanged_ = false;
    std::unordered_map<int32_t, int> rowByNumber_;
    // An update is on its way to the user-interface thread and not taken yet.
    std::shared_ptr<std::atomic<bool>> posted_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

CRecoveryWorker* InstallRecovery(CScanDrive& page) {
    auto* worker = new CRecoveryWorker(&page);
    QObject::connect(&page, &CScanDrive::recoverRequested, worker, &CRecoveryWorker::Start);
    return worker;
}

CRecoveryWorker::CRecoveryWorker(CScanDrive* page) : QObject(page), page_(page) { Workers().push_back(this); }

CRecoveryWorker::~CRecoveryWorker() {
    if (thread_.joinable()) {
        page_->RecoveryFlags().cancel.store(true);
        page_->RecoveryFlags().pause.store(false);
        // The worker may be waiting for the user-interface thread: keep serving it.
        while (running_.load()) QApplication::processEvents(QEventLoop::AllEvents, 20);
        thread_.join();
    }
    std::erase(Workers(), this);
}

CRecoveryWorker* CRecoveryWorker::Of(const CScanDrive* page) {
    for (CRecoveryWorker* w : Workers())
        if (w->page_ == page) return w;
    return nullptr;
}

void CRecoveryWorker::Start() {
    if (running_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] {
        RecoverSelectedFiles(*page_);
        running_.store(false);
        QMetaObject::invokeMethod(
            this, [this] { Join(); }, Qt::QueuedConnection);
    });
}

void CRecoveryWorker::Join() {
    if (thread_.joinable() && !running_.load()) {
        thread_.join();
        emit finished();
    }
}

void CRecoveryWorker::Wait() {
    while (running_.load()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    Join();
}

void CRecoveryWorker::RecoverSelectedFiles(CScanDrive& page) {
    SetBusy(page, true);
    const QString caption = QApplication::applicationDisplayName();

    // The checked rows, their nodes and the bytes they will take.
    int rowCount = 0, selectedCount = 0;
    uint64_t total = 0;
    std::vector<_sFileNodeInfo*> checked;  // in row order; null for a row without node
    std::vector<int> checkedRows;
    QString volumePath;
    RunOnUiThread(&page, [&] {
        CPathDlg* view = page.PathDlg();
        rowCount = view->List()->RowCount();
        for (int row : view->CheckedRows()) {
            ++selectedCount;
            _sFileNodeInfo* node = view->NodeForRow(row);
            checked.push_back(node);
            checkedRows.push_back(row);
            // Encrypted files count too: they are written in their raw form.
            if (node && !node->saved) total += app::NodeBytes(*node);
        }
        volumePath = QString::fromStdU16String(page.VolumePath());
        if (volumePath.isEmpty()) volumePath = QString::fromStdU16String(LoadedVolumePath());
    });

    auto finish = [&](int recovered) {
        if (recovered == 1)
            Report(page, QStringLiteral("1 file was recovered successfully"));
        else
            Report(page, QStringLiteral("%1 files were recovered successfully").arg(recovered));
        SetBusy(page, false);
    };
    if (selectedCount == 0) {
        MessageBox(page, QStringLiteral("Please select files to recover!"), caption);
        Report(page, QStringLiteral("Status: No file selected"));
        SetBusy(page, false);
        return;
    }
    if (total == 0 || rowCount == 0) {
        MessageBox(page, QStringLiteral("Total size of selected files is 0!"),
                   QStringLiteral("Internal error"));
        SetBusy(page, false);
        return;
    }

    SetBusy(page, false);
    bool ok = false, original = true, confirmed = false, keepFolders = false;
    // Files of several folders keep them by default when they go to a new location.
    std::set<std::u16string> folders;
    for (const _sFileNodeInfo* node : checked)
        if (node) folders.insert(node->DisplayFolder());
    QString folder, originalRoot;
    RunOnUiThread(&page, [&] {
        CSelectDirectoryDlg dialog(volumePath, &page);
        dialog.SetKeepFolders(folders.size() > 1);
        dialog.exec();
        ok = dialog.okPressed;
        original = dialog.originalLocation;
        keepFolders = dialog.keepFolders;
        folder = dialog.folderPath.trimmed();
        originalRoot = dialog.OriginalRoot();
        confirmed = dialog.SameVolumeConfirmed();
    });
    if (!ok) {
        finish(0);
        return;
    }

    RunOnUiThread(&page, [&] {
        page.EnterProgressState(true);
        page.SetProgressLabelText(QStringLiteral("Recover:"));
        page.SetProgressPosition(0);
    });
    app::RecoveryControl& control = page.RecoveryFlags();
    int errors = 0;

    // Rows without a node are errors of their own; the rest go to the job.
    std::vector<_sFileNodeInfo*> wanted;
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i]) {
            wanted.push_back(checked[i]);
            continue;
        }
        Report(page, QStringLiteral("Item Data NULL. Recover (file %1 of %2): fail to get Item Data")
                         .arg(checkedRows[i])
                         .arg(rowCount));
        ++errors;
    }

    // A loaded scan result: each node's data through its entry in a fresh snapshot.
    RereadObserver reread(page);
    ReadableNodes readable = MakeReadable(page.Driver(), wanted, &reread);
    if (!readable.error.empty()) Report(page, Utf8(readable.error));
    std::vector<_sFileNodeInfo*> jobNodes, shownNodes;
    const bool keepPaths = original || keepFolders;
    PageObserver observer(page, shownNodes, original ? originalRoot : folder, keepPaths);
    std::deque<_sFileNodeInfo> relative;  // folders without the volume path, for the original location
    const std::u16string start = [&] {
        std::u16string s = volumePath.toStdU16String();
        if (s.empty() || s.back() != u'/') s += u'/';
        return s;
    }();
    for (size_t i = 0; i < wanted.size(); ++i) {
        _sFileNodeInfo* node = readable.nodes[i];
        if (!node) {
            ++errors;
            Report(page,
                   QStringLiteral("File %1 couldn't be recovered: it %2")
                       .arg(QString::fromStdString(app::ShownPathUtf8(*wanted[i])), app::kNotFoundAgain));
            // Processed all the same: the row loses its check like any other.
            RunOnUiThread(&page, [&] { observer.Uncheck(wanted[i]); });
            continue;
        }
        relative.push_back(*node);
        _sFileNodeInfo& copy = relative.back();
        if (copy.folderPath.compare(0, start.size(), start) == 0) copy.folderPath.erase(0, start.size());
        jobNodes.push_back(&copy);
        shownNodes.push_back(wanted[i]);
    }

    app::RecoveryOptions options;
    options.destination = QFile::encodeName(original ? originalRoot : folder).toStdString();
    options.keepPaths = keepPaths;
    options.keepExisting = true;
    options.skipSaved = true;
    options.markSaved = false;  // the shown nodes are marked, not the job's copies
    // A destination on the scanned volume was confirmed in the dialog; any other is still
    // checked by the job.
    if (!confirmed) options.scannedVolume = QFile::encodeName(NamedVolumePath(volumePath)).toStdString();
    app::RecoverySummary summary;
    if (!jobNodes.empty()) {
        if (!readable.volume) {
            summary.status = app::RecoveryStatus::Refused;
            summary.refusal = "the volume is not open";
        } else {
            summary = app::RunRecovery(readable.api, readable.volume, jobNodes, options, control, &observer);
        }
    }
    observer.Flush(true);
    errors += observer.errors;
    if (summary.status == app::RecoveryStatus::Refused) errors += int(jobNodes.size());
    if (errors)
        MessageBox(page, QStringLiteral("There were %1 errors in the recovery process").arg(errors),
                   QStringLiteral("Errors were found!"));
    RunOnUiThread(&page, [&] { page.EnterProgressState(false); });
    if (summary.status == app::RecoveryStatus::Cancelled) {
        // A cancelled run says so, with what it wrote.
        Report(page, observer.recovered == 1
                         ? QStringLiteral("The recovery was cancelled; 1 file was written")
                         : QStringLiteral("The recovery was cancelled; %1 files were written")
                               .arg(observer.recovered));
        SetBusy(page, false);
    } else {
        finish(observer.recovered);
    }
    // What the user must know beyond the count stays on the status line.
    if (summary.status == app::RecoveryStatus::Refused)
        Report(page, QStringLiteral("Nothing was recovered: %1").arg(Utf8(summary.refusal)));
    else if (!summary.flushError.empty())
        Report(
            page,
            QStringLiteral("The recovered files may not be on disk yet: %1").arg(Utf8(summary.flushError)));
}
