/*
 * Turns a scan's completeness report and its count of hidden poor files into one line of notes.
 * Each condition that holds adds its sentences to a list in a fixed order: missing tail, unrated
 * files, unreadable bytes, lost file-table records, then hidden files. The list is joined with
 * single spaces, so a clean scan with nothing hidden gives an empty string.
 */
#include "app/scan_notes.h"

#include <QStringList>

QString ScanNotesText(const app::ScanCompleteness& completeness, int64_t hiddenPoor) {
    QStringList notes;
    if (completeness.missingBytes > 0)
        notes << QStringLiteral(
                     "The volume is cut short: its last %1 bytes are missing from the device or image.")
                     .arg(completeness.missingBytes);
    if (completeness.unratedFiles > 0) {
        // An empty reason falls back to a generic one; a given reason is trimmed because the
        // sentence puts a period right after it.
        const QString reason = completeness.ratingReason.empty()
                                   ? QStringLiteral("the rating could not run")
                                   : QString::fromStdU16String(completeness.ratingReason).trimmed();
        notes << (completeness.unratedFiles == 1
                      ? QStringLiteral("1 deleted file was not rated: %1.").arg(reason)
                      : QStringLiteral("%1 deleted files were not rated: %2.")
                            .arg(completeness.unratedFiles)
                            .arg(reason));
    }
    if (completeness.unreadableBytes > 0) {
        // As the command line says it: how much, where it starts, whose data lay there.
        const qsizetype areas = qsizetype(completeness.unreadable.size());
        // With 4096 bytes in 2 areas starting at 8192, this reads "4096 bytes of the volume could
        // not be read (2 areas, the first at byte 8192)"; an empty area list shows byte 0.
        QString text = QStringLiteral("%1 bytes of the volume could not be read (%2, the first at byte %3)")
                           .arg(completeness.unreadableBytes)
                           .arg(areas == 1 ? QStringLiteral("1 area") : QStringLiteral("%1 areas").arg(areas))
                           .arg(areas ? completeness.unreadable.front().begin : 0);
        // The sentence is left open here; each branch below ends it with its own period.
        if (completeness.damagedFiles > 0)
            text += completeness.damagedFiles == 1
                        ? QStringLiteral(
                              "; 1 deleted file lies partly on them (%1 bytes lost) and is rated Poor.")
                              .arg(completeness.damagedFileBytes)
                        : QStringLiteral(
                              "; %1 deleted files lie partly on them (%2 bytes lost) and are rated Poor.")
                              .arg(completeness.damagedFiles)
                              .arg(completeness.damagedFileBytes);
        else
            text += QStringLiteral("; files on them are rated Poor.");
        notes << text;
    }
    // Counted by the list's size alone, independent of the unreadable-bytes check above.
    if (!completeness.lostRecords.empty()) {
        const size_t lost = completeness.lostRecords.size();
        notes << (lost == 1
                      ? QStringLiteral("1 record of the file table lay there and is lost; the rest was read.")
                      : QStringLiteral(
                            "%1 records of the file table lay there and are lost; the rest was read.")
                            .arg(lost));
    }
    // Both the singular and plural forms get the same suffix naming the option that lists them.
    if (hiddenPoor > 0)
        notes << (hiddenPoor == 1
                      ? QStringLiteral("1 file with a poor chance is not listed")
                      : QStringLiteral("%1 files with a poor chance are not listed").arg(hiddenPoor)) +
                     QStringLiteral(" (\"Show files with a poor chance\" lists them).");
    return notes.join(QLatin1Char(' '));
}
