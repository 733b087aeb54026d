/*
 * Prepares and runs the scan page's Preview command. MakePreviewInputs fills the dialog's texts
 * from a list row and its node, and refuses files over app::kPreviewMaxBytes. It then makes the
 * node readable, which for a loaded scan result takes a fresh snapshot reported through
 * PreviewRereadObserver. The read closure it stores shares ownership of those readable nodes, so
 * they live as long as the dialog may call it. PreviewSelectedFile picks the lowest selected row,
 * marks the page busy while the inputs are made, and opens the modal dialog.
 */
#include "app/preview_command.h"

#include <QApplication>
#include <QMessageBox>
#include <QItemSelectionModel>
#include <memory>

#include "core/loaded_node_match.h"
#include "core/preview_read.h"
#include "core/recovered_file_writer.h"
#include "core/scan_result_file.h"
#include "app/import_scan_result.h"
#include "presentation/path_dlg.h"
#include "app/scan_drive.h"
#include "presentation/my_list_ctrl.h"

namespace {

// Progress of a fresh snapshot taken for a loaded result's file.
class PreviewRereadObserver : public app::ScanObserver {
public:
    explicit PreviewRereadObserver(CScanDrive& page) : page_(page) {}
    void Progress(uint32_t perMille) override {
        // Per mille becomes percent by integer division: 455 shows as 45.
        page_.SetProgressPosition(int(perMille / 10));
        // The bar repaints during the synchronous snapshot while clicks and keys wait until it
        // ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    CScanDrive& page_;
};

}  // namespace

bool MakePreviewInputs(CScanDrive& page, int row, PreviewInputs& inputs, QString& refusal) {
    CPathDlg* view = page.PathDlg();
    const FileListItem* item = view->List()->Model()->Row(row);
    _sFileNodeInfo* node = view->NodeForRow(row);
    if (!item || !node || !node->Entry()) {
        refusal = QStringLiteral("Please select a file.");
        return false;
    }
    SNAPSHOT_ENTRY* entry = node->Entry();
    const uint64_t size = app::PreviewSize(entry);
    inputs.fileName = QString::fromUtf16(node->Name());
    inputs.folderPath = item->path;
    inputs.sizeText = QString::fromStdString(app::PreviewSizeText(size));
    inputs.createdText = item->created;
    inputs.modifiedText = item->modified;
    // The deletion time is shown only for a recycled node whose stored time is nonzero.
    if (node->recycled && FileTimeToU64(node->deleted) != 0)
        inputs.deletedText = filelist::TimeText(node->deleted);
    if (size > app::kPreviewMaxBytes) {
        refusal = QStringLiteral("%1 is too large to preview: the preview reads at most 64 MB into memory.")
                      .arg(inputs.fileName);
        return false;
    }

    // A loaded scan result's node is read through its entry in a fresh snapshot.
    PreviewRereadObserver observer(page);
    // Only a loaded node gets the observer; the shared pointer keeps the result alive inside the
    // read closure after this function returns.
    auto readable = std::make_shared<ReadableNodes>(
        MakeReadable(page.Driver(), {node}, IsLoadedNode(node) ? &observer : nullptr));
    _sFileNodeInfo* readableNode = readable->nodes.empty() ? nullptr : readable->nodes.front();
    if (!readableNode) {
        page.ShowStatus(QStringLiteral("File %1 %2").arg(inputs.fileName, app::kNotFoundAgain));
        return true;  // the dialog opens without data
    }
    // Runs on the dialog's worker; the status text reaches the page through a queued signal.
    CScanDrive* shown = &page;
    inputs.read = [readable, readableNode, size, shown](const std::atomic<bool>& cancel) {
        app::PreviewRead bytes = app::ReadForPreview(readable->api, readable->volume, readableNode->Entry(),
                                                     size_t(size), &cancel);
        if (!bytes.ok && !bytes.cancelled)
            shown->ShowStatus(
                QStringLiteral("Error while redaing Stream: %1").arg(QString::fromStdString(bytes.error)));
        return bytes;
    };
    return true;
}

void PreviewSelectedFile(CScanDrive& page) {
    CMyListCtrl* list = page.PathDlg()->List();
    const QModelIndexList selected =
        list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty()) {
        QMessageBox::information(&page, QString(), QStringLiteral("Please select a file."));
        return;
    }
    int row = selected.front().row();
    // The lowest row number wins, not the first in selection order: selecting row 7 and then row 3
    // previews row 3.
    for (const QModelIndex& index : selected) row = std::min(row, index.row());
    PreviewInputs inputs;
    QString refusal;
    // Busy is cleared before any message box appears, whether the inputs were made or refused.
    page.RequestBusy(true);
    const bool open = MakePreviewInputs(page, row, inputs, refusal);
    page.RequestBusy(false);
    if (!open) {
        QMessageBox::information(&page, QApplication::applicationDisplayName(), refusal);
        return;
    }
    CPreviewDlg dialog(inputs, &page);
    dialog.exec();
}
