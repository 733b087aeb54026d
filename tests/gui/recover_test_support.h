// Helpers of the recovery, scan result and preview tests: a scan of a fixture image through
// the real main window, answers to the modal windows a recovery opens, and the bytes of
// the files a folder holds.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_recovery_tool_dlg.h"
#include "app/list_drive.h"
#include "presentation/path_dlg.h"
#include "app/recovery_worker.h"
#include "presentation/restore_dlg.h"
#include "app/scan_drive.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/my_super_grid.h"
#include "support/fixtures.h"

namespace recovertest {

namespace fs = std::filesystem;

template <typename T = QWidget>
T* Control(QWidget* root, const char* number) {
    return root->findChild<T*>(QLatin1String(number));
}

// Scans `image` from the drive page; true when the scan page shows results.
inline bool Scan(CFileRecoveryToolDlg& window, const QString& image) {
    CMySuperGrid* grid = window.DrivePage()->Grid();
    bool selected = false;
    for (int row = 0; row < grid->GetItemCount() && !selected; ++row)
        if (grid->VolumePath(row) == image) {
            grid->SelectItem(row);
            selected = true;
        }
    if (!selected) return false;
    QTest::mouseClick(Control(&window, "1036"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !window.ScanWorkerRunning(); }, 120000)) return false;
    return window.CurrentPage() == 1 && window.ScanPage()->PathDlg()->List()->RowCount() > 0;
}

// Answers every modal window while it lives: the destination dialog through `choose`
// (once per dialog), message boxes with `answer` (their default button when NoButton),
// remembering each box's caption and text.
class ModalAnswers : public QObject {
public:
    std::function<void(CSelectDirectoryDlg&)> choose;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    std::vector<QString> captions, texts;
    std::vector<QMessageBox::StandardButton> defaults;

    ModalAnswers() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // Chooses a new location `folder`, every file directly in it (the folder structure
    // not kept), and presses OK.
    static std::function<void(CSelectDirectoryDlg&)> NewLocation(const QString& folder) {
        return [folder](CSelectDirectoryDlg& dialog) {
            auto* box = Control<QCheckBox>(&dialog, "1053");
            if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            if (auto* keep = Control<QCheckBox>(&dialog, "keepFolders"); keep && keep->isChecked())
                QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(5, keep->height() / 2));
            Control<QLineEdit>(&dialog, "1023")->setText(folder);
            QTest::mouseClick(Control<QPushButton>(&dialog, "1045"), Qt::LeftButton);
        };
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            captions.push_back(box->windowTitle());
            texts.push_back(box->text());
            QPushButton* def = box->defaultButton();
            defaults.push_back(def ? box->standardButton(def) : QMessageBox::NoButton);
            QAbstractButton* press = answer != QMessageBox::NoButton ? box->button(answer) : nullptr;
            if (press)
                press->click();
            else if (def)
                def->click();
            else
                box->done(QMessageBox::Ok);
            return;
        }
        if (auto* dialog = qobject_cast<CSelectDirectoryDlg*>(modal);
            dialog && dialog->isVisible() && dialog != last_) {
            last_ = dialog;
            if (choose)
                choose(*dialog);
            else
                dialog->reject();
        }
    }
    QTimer timer_;
    CSelectDirectoryDlg* last_ = nullptr;
};

// Collects the worker's status texts (from its thread).
class StatusTexts {
public:
    explicit StatusTexts(CScanDrive* page) {
        connection_ = QObject::connect(CRecoveryWorker::Of(page), &CRecoveryWorker::statusText,
                                       [this](const QString& text) {
                                           std::lock_guard lock(mutex_);
                                           texts_.push_back(text);
                                           if (onText) onText(text);
                                       });
    }
    ~StatusTexts() { QObject::disconnect(connection_); }
    std::vector<QString> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    size_t Count(const QString& part) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const QString& t : texts_) n += t.contains(part);
        return n;
    }
    std::function<void(const QString&)> onText;  // on the worker's thread

private:
    std::mutex mutex_;
    std::vector<QString> texts_;
    QMetaObject::Connection connection_;
};

// Presses Recover and waits until the worker has ended.
inline bool Recover(CScanDrive* page) {
    QTest::mouseClick(Control(page, "1043"), Qt::LeftButton);
    CRecoveryWorker* worker = CRecoveryWorker::Of(page);
    if (!worker) return false;
    bool ended = QTest::qWaitFor([&] { return !worker->Running(); }, 120000);
    worker->Wait();
    return ended;
}

inline void CheckAllRows(CScanDrive* page) {
    CMyListCtrl* list = page->PathDlg()->List();
    for (int row = 0; row < list->RowCount(); ++row) list->SetItemChecked(row, 1);
}

// Every regular file below `root` by its path relative to it, with its bytes.
inline std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return out;
}

inline std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : path_(fs::temp_directory_path() / ("undelete-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }
    QString QPath() const { return QString::fromStdString(path_.string()); }

private:
    fs::path path_;
};

}  // namespace recovertest
