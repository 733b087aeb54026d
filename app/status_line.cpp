#include "app/status_line.h"

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {

// Set and cleared on the user-interface thread, read by workers too. The label lives as
// long as the main window, which outlives every worker.
std::atomic<QLabel*> gTarget{nullptr};

}  // namespace

void SetStatusLineTarget(QLabel* label) { gTarget.store(label); }

void ShowStatusText(const QString& text) {
  QLabel* label = gTarget.load();
  if (!label) return;
  auto show = [label, text] {
    if (gTarget.load() != label) return;
    label->setText(text);
    label->show();
    label->update();
  };
  if (QThread::currentThread() == label->thread()) show();
  else QMetaObject::invokeMethod(label, show, Qt::QueuedConnection);
}

QString StatusLineText() {
  QLabel* label = gTarget.load();
  return label ? label->text() : QString();
}
