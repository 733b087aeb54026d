// Screenshot scenes of recovery and preview (see screenshot_context.h): the restore
// destination dialog, the scan page while a recovery runs (held by Pause after its first
// file), and the preview dialog's picture, hex dump and text pages.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include "app/file_recovery_tool_dlg.h"
#include "presentation/path_dlg.h"
#include "app/recovery_worker.h"
#include "presentation/restore_dlg.h"
#include "app/scan_drive.h"
#include "presentation/my_list_ctrl.h"
#include "core/recovered_file_writer.h"
#include "presentation/preview_dlg.h"
#include "tools/screenshots/screenshot_context.h"

namespace {

void Settle() {
    ScreenshotContext::WaitFor([] { return false; }, 150);
}

// The scan page with results (scanning the first volume when none are shown).
CScanDrive* ResultsPage(ScreenshotContext& context) {
    CScanDrive* page = context.window->ScanPage();
    if (context.window->CurrentPage() == 1 && page->PathDlg()->List()->RowCount() > 0) return page;
    if (!context.SelectVolume(context.Volume()) || !context.ScanSelected()) return nullptr;
    return page->PathDlg()->List()->RowCount() > 0 ? page : nullptr;
}

void RestoreDialog(ScreenshotContext& context) {
    CScanDrive* page = ResultsPage(context);
    CSelectDirectoryDlg dialog(page ? QString::fromStdU16String(page->VolumePath()) : context.Volume(),
                               context.window);
    dialog.findChild<QCheckBox*>(QStringLiteral("1053"))->click();
    dialog.findChild<QLineEdit*>(QStringLiteral("1023"))->setText(QStringLiteral("/home/user/Restored"));
    dialog.show();
    Settle();
    context.Save(QStringLiteral("restore-dialog"), &dialog);
    dialog.done(QDialog::Rejected);
}

void ScanPageRecovering(ScreenshotContext& context) {
    CScanDrive* page = ResultsPage(context);
    CRecoveryWorker* worker = page ? CRecoveryWorker::Of(page) : nullptr;
    QTemporaryDir destination;
    if (!worker || !destination.isValid()) {
        ++context.failures;
        return;
    }
    CMyListCtrl* list = page->PathDlg()->List();
    for (int row = 0; row < list->RowCount(); ++row) list->SetItemChecked(row, 1);
    // The first file written holds the run (Pause), so the page shows it mid-way.
    std::atomic<bool> held{false};
    QMetaObject::Connection pause = QObject::connect(
        worker, &CRecoveryWorker::statusText, worker,
        [&](const QString& text) {
            if (text.endsWith(QLatin1String(" Recovered")) && !held.exchange(true))
                page->RecoveryFlags().SetPaused(true);
        },
        Qt::DirectConnection);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CSelectDirectoryDlg*>(QApplication::activeModalWidget())) {
            dialog->findChild<QCheckBox*>(QStringLiteral("1053"))->setChecked(true);
            dialog->OnNewClicked();
            dialog->findChild<QLineEdit*>(QStringLiteral("1023"))->setText(destination.path());
            dialog->accept();
        }
    });
    answer.start(20);
    worker->Start();
    if (ScreenshotContext::WaitFor([&] { return held.load(); }, 60000)) {
        Settle();
        context.Save(QStringLiteral("scan-page-recovering"), context.window);
    } else {
        ++context.failures;
    }
    answer.stop();
    QObject::disconnect(pause);
    page->RecoveryFlags().Cancel();
    page->RecoveryFlags().SetPaused(false);
    worker->Wait();
}

// The preview of `inputs` with tab `tab` in front, saved as NAME.
void SavePreview(ScreenshotContext& context, const PreviewInputs& inputs, int tab, const QString& name) {
    CPreviewDlg dialog(inputs, context.window);
    dialog.Tabs()->setCurrentIndex(tab);
    dialog.show();
    // The pages are filled by the dialog's worker. Its end is polled, not awaited as a
    // signal, which may have come before anyone listened; a worker that never ends is a
    // failure, not a renderer that hangs.
    if (!ScreenshotContext::WaitFor([&] { return !dialog.Busy(); }, 30000)) {
        std::fprintf(stderr, "screenshots: the preview of %s did not finish\n", qPrintable(inputs.fileName));
        ++context.failures;
        dialog.reject();
        return;
    }
    Settle();
    context.Save(name, &dialog);
    dialog.reject();
}

void PreviewPages(ScreenshotContext& context) {
    // A picture: drawn here, handed over as PNG bytes.
    QImage picture(360, 240, QImage::Format_ARGB32);
    picture.fill(QColor(0, 159, 203));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 204, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(260, 70), 40, 40);
        painter.setBrush(QColor(40, 120, 60));
        painter.drawRect(0, 170, 360, 70);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    PreviewInputs image;
    image.fileName = QStringLiteral("holiday.png");
    image.folderPath = QStringLiteral("/media/usb/Pictures/");
    image.sizeText = QString::asprintf("%.2fKB", double(png.size()) / 1024.0);
    image.createdText = QStringLiteral("03:03:2015 14:05");
    image.modifiedText = QStringLiteral("03:03:2015 14:05");
    image.data = reinterpret_cast<const uint8_t*>(png.constData());
    image.length = uint64_t(png.size());
    SavePreview(context, image, 1, QStringLiteral("preview-image"));

    // The hex dump and the properties of a file of the scan, read back from the volume.
    CScanDrive* page = ResultsPage(context);
    PreviewInputs inputs;
    std::vector<uint8_t> data;
    int row = -1;
    if (page)
        for (int r = 0; r < page->PathDlg()->List()->RowCount() && row < 0; ++r)
            if (app::PreviewKindOf(page->PathDlg()->List()->Rows()[size_t(r)].name.toStdU16String()) ==
                app::PREVIEW_OTHER)
                row = r;
    _sFileNodeInfo* node = row < 0 ? nullptr : page->PathDlg()->NodeForRow(row);
    if (!node || !node->Entry() || !page->Driver()) {
        ++context.failures;
        return;
    }
    // The bytes as the preview reads them (a scan's file: straight from the volume).
    const FileListItem& item = page->PathDlg()->List()->Rows()[size_t(row)];
    const uint64_t size = std::min<uint64_t>(app::PreviewSize(node->Entry()), app::kPreviewMaxBytes);
    data.assign(size_t(size), 0);
    size_t got = 0;
    app::ReadWholeFile(page->Driver()->Api(), page->Driver()->Volume(), node->Entry(), data.data(),
                       data.size(), &got);
    inputs.fileName = item.name;
    inputs.folderPath = item.path;
    inputs.sizeText = QString::fromStdString(app::PreviewSizeText(app::PreviewSize(node->Entry())));
    inputs.createdText = item.created;
    inputs.modifiedText = item.modified;
    inputs.data = data.data();
    inputs.length = got;
    SavePreview(context, inputs, 0, QStringLiteral("preview-properties"));
    SavePreview(context, inputs, 1, QStringLiteral("preview-hex"));

    // A text file.
    const QByteArray text = QByteArrayLiteral(
        "Shopping list\r\n\r\n- bread\r\n- milk\r\n- apples\r\n\r\nCall the garage about the car on Monday.\n"
        "\xd0\x9f\xd0\xbe\xd0\xba\xd1\x83\xd0\xbf\xd0\xba\xd0\xb8 \xe8\xb2\xb7\xe3\x81\x84\xe7\x89\xa9\n");
    PreviewInputs notes = image;
    notes.fileName = QStringLiteral("notes.txt");
    notes.folderPath = QStringLiteral("/media/usb/Documents/");
    notes.sizeText = QString::asprintf("%.2fKB", double(text.size()) / 1024.0);
    notes.data = reinterpret_cast<const uint8_t*>(text.constData());
    notes.length = uint64_t(text.size());
    SavePreview(context, notes, 2, QStringLiteral("preview-text"));
}

}  // namespace

std::vector<ScreenshotScene> RecoveryScenes() {
    return {{80, "restore dialog", &RestoreDialog},
            {85, "scan page while recovering", &ScanPageRecovering},
            {90, "preview pages", &PreviewPages}};
}
