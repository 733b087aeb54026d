/*
 * Finds the program's README by trying a fixed, ordered list of paths relative to the program's
 * folder, plus one path set at build time when that macro is defined; the first existing file
 * wins.
 */
#include "app/help_document.h"

#include <QDir>
#include <QFileInfo>

QStringList HelpDocumentCandidates(const QString& programDir) {
    const QDir dir(programDir);
    QStringList candidates{
        dir.filePath(QStringLiteral("README.md")),
        // Installed: bin/undelete-gui and share/doc/<package>/README.md.
        dir.filePath(QStringLiteral("../share/doc/undelete/README.md")),
        dir.filePath(QStringLiteral("../share/doc/undelete-gui/README.md")),
        // A build folder inside the source tree, or one level further down.
        dir.filePath(QStringLiteral("../README.md")),
        dir.filePath(QStringLiteral("../../README.md")),
    };
#ifdef UNDELETE_SOURCE_README
    candidates << QStringLiteral(UNDELETE_SOURCE_README);
#endif
    // Folds the ".." steps, so for a program in /usr/bin the second candidate becomes
    // /usr/share/doc/undelete/README.md.
    for (QString& candidate : candidates) candidate = QDir::cleanPath(candidate);
    return candidates;
}

QString HelpDocumentPath(const QString& programDir) {
    // The result is absolute even when programDir was given as a relative path.
    for (const QString& candidate : HelpDocumentCandidates(programDir))
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    return {};
}
