// The status line: the one-line text through which the whole program reports progress and
// errors. Any thread may set it; the newest text replaces the previous one.
#pragma once

#include <QString>

class QLabel;

// Makes `label` the status line (the main window's label 1053); null forgets it.
void SetStatusLineTarget(QLabel* label);

// Shows `text` on the status line. From a worker thread the text is handed to the
// user-interface thread in order with the worker's other calls.
void ShowStatusText(const QString& text);

// The text the status line shows now (user-interface thread).
QString StatusLineText();
