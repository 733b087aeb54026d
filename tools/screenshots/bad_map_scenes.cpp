// Screenshot scenes of a copy of a failing disk (see screenshot_context.h): the drive page
// after "Bad-sector map..." took a GNU ddrescue map for the image, and the scan page with
// what the scan could not read said under the results. They run on the VOLUME named
// "failing_ntfs.img" (a fixture image whose layout file names where its files and table
// records lie); without it they are left out.
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/file_recovery_tool_dlg.h"
#include "app/list_drive.h"
#include "app/scan_drive.h"
#include "platform/known_bad_areas.h"
#include "presentation/my_super_grid.h"
#include "tools/screenshots/screenshot_context.h"

namespace {

// The layout file's lines by their first word ("cluster", "mft", "file big.bin" ...).
QMap<QString, std::vector<qulonglong>> ReadLayout(const QString& path) {
    QMap<QString, std::vector<qulonglong>> facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return facts;
    while (!file.atEnd()) {
        QStringList words = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (words.size() < 2) continue;
        QString key = words.takeFirst();
        if (key == QLatin1String("file") || key == QLatin1String("record"))
            key += QLatin1Char(' ') + words.takeFirst();
        std::vector<qulonglong>& numbers = facts[key];
        for (const QString& word : words) numbers.push_back(word.toULongLong());
    }
    return facts;
}

void UnreadableAreas(ScreenshotContext& context) {
    const QString volume = context.Volume(QStringLiteral("failing_ntfs.img"));
    if (QFileInfo(volume).fileName() != QLatin1String("failing_ntfs.img")) return;
    const auto layout = ReadLayout(QFileInfo(volume).dir().filePath(QStringLiteral("failing_ntfs.layout")));
    const qulonglong cluster =
        layout.value(QStringLiteral("cluster")).empty() ? 0 : layout.value(QStringLiteral("cluster"))[0];
    const std::vector<qulonglong> big = layout.value(QStringLiteral("file big.bin"));
    const std::vector<qulonglong> mft = layout.value(QStringLiteral("mft"));
    QTemporaryDir folder;
    if (cluster == 0 || big.size() < 21 || mft.size() < 71 || !folder.isValid()) {
        std::fprintf(stderr, "screenshots: the layout of %s is not as expected\n", qPrintable(volume));
        ++context.failures;
        return;
    }
    // Half a cluster of big.bin and the table record of one deleted file (70) were not rescued.
    std::vector<std::pair<qulonglong, qulonglong>> bad = {{big[20] * cluster + 512, 512},
                                                          {mft[70] * cluster, 1024}};
    std::sort(bad.begin(), bad.end());
    const qulonglong size = qulonglong(QFileInfo(volume).size());
    QString map =
        QStringLiteral("# Mapfile. Created by GNU ddrescue version 1.27\n0x00000000     +               1\n");
    qulonglong at = 0;
    for (const auto& [begin, length] : bad) {
        map += QString::asprintf("0x%08llX  0x%08llX  +\n0x%08llX  0x%08llX  -\n", at, begin - at, begin,
                                 length);
        at = begin + length;
    }
    map += QString::asprintf("0x%08llX  0x%08llX  +\n", at, size - at);
    const QString mapPath = folder.filePath(QStringLiteral("failing_ntfs.map"));
    QFile out(mapPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(map.toLatin1()) < 0) {
        ++context.failures;
        return;
    }
    out.close();

    context.BackToDrives();
    CMySuperGrid* grid = context.window->DrivePage()->Grid();
    QString said;
    if (!context.SelectVolume(volume) || !grid->ApplyBadSectorMap(grid->GetSelectedItem(), mapPath, &said)) {
        std::fprintf(stderr, "screenshots: the map was refused: %s\n", qPrintable(said));
        ++context.failures;
        return;
    }
    context.window->ShowStatus(said);
    context.Save(QStringLiteral("drive-page-bad-map"), context.window);
    if (!context.ScanSelected()) {
        std::fprintf(stderr, "screenshots: the scan of %s showed no results\n", qPrintable(volume));
        ++context.failures;
    } else {
        context.Save(QStringLiteral("scan-page-unreadable"), context.window);
    }
    platform::ClearKnownBadAreas();
}

}  // namespace

std::vector<ScreenshotScene> BadMapScenes() {
    return {{100, "a failing disk's copy and its map", &UnreadableAreas}};
}
