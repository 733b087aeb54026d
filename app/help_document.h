// The program's own help: the README shipped with it. Looked for beside the program, in
// the installed documentation folder, and in the source tree the program was built from.
#pragma once

#include <QString>
#include <QStringList>

// The places looked at, in order, for a program in `programDir`.
QStringList HelpDocumentCandidates(const QString& programDir);
// The first candidate that exists, or empty.
QString HelpDocumentPath(const QString& programDir);
