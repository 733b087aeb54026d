// Helpers of the main window and scan flow tests: finding controls by number, answering
// message boxes the code under test opens, and waiting for the scan worker.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/file_recovery_tool_dlg.h"
#include "support/fixtures.h"

namespace frametest {

// The control with object name `number` below `root`.
template <typename T = QWidget>
T* Control(QWidget* root, const char* number) {
    return root->findChild<T*>(QLatin1String(number));
}

// Closes every message box that opens while it lives, remembering its text; a question
// gets the answer of its default button (Enter).
class MessageBoxes : public QObject {
public:
    MessageBoxes() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    const std::vector<QString>& Texts() const { return texts_; }
    QMessageBox::StandardButton LastDefault() const { return lastDefault_; }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        texts_.push_back(box->text());
        QPushButton* def = box->defaultButton();
        lastDefault_ = def ? box->standardButton(def) : QMessageBox::NoButton;
        QTest::keyClick(box, Qt::Key_Return);
        if (box->isVisible()) box->done(QMessageBox::Ok);
    }
    QTimer timer_;
    std::vector<QString> texts_;
    QMessageBox::StandardButton lastDefault_ = QMessageBox::NoButton;
};

inline bool WaitForScanEnd(CFileRecoveryToolDlg& window, int timeoutMs = 60000) {
    return QTest::qWaitFor([&] { return !window.ScanWorkerRunning(); }, timeoutMs);
}

inline QString Fixture(const char* name) { return QString::fromStdString(fixtures::Path(name).string()); }

}  // namespace frametest
