/*
 * Builds the scan page's Export action. It takes the page's volume path, or else the loaded result
 * file's, and names the file after the drive key and the local time. It then gathers pointers to
 * the path dialog's nodes, hands them to the file writer and reports each outcome on the status
 * line.
 */
#include "app/export_scan_result.h"

#include <QFile>
#include <ctime>

#include "core/scan_result_file.h"
#include "core/scan_result_name.h"
#include "app/import_scan_result.h"
#include "app/list_drive.h"
#include "presentation/path_dlg.h"
#include "app/scan_drive.h"

void InstallScanResultFiles(CScanDrive& page, CListDrive& drives) {
    QObject::connect(&page, &CScanDrive::exportRequested, &page, [&page] { ExportScanResult(page); });
    QObject::connect(&drives, &CListDrive::loadScanResult, &page,
                     [&page](const QString& path) { LoadScanResult(page, path); });
}

QString ExportScanResult(CScanDrive& page) {
    std::u16string volumePath = page.VolumePath();
    // When the page has no volume path of its own, the path recorded by the loaded scan result
    // file is used instead.
    if (volumePath.empty()) volumePath = LoadedVolumePath();
    const auto& nodes = page.PathDlg()->Nodes();
    if (volumePath.empty() || nodes.empty()) {
        page.ShowStatus(QStringLiteral("There are no scan results to export"));
        return {};
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's tm, so the name comes from local time without localtime's
    // shared static buffer.
    localtime_r(&now, &local);
    const std::string volume = QFile::encodeName(QString::fromStdU16String(volumePath)).toStdString();
    const std::string name = app::ScanResultFileName(app::DriveKey(volume), local);
    const QString path = QString::fromLatin1(app::kScanResultFolder) + u'/' + QString::fromStdString(name);
    std::vector<const app::FileNodeInfo*> records;
    records.reserve(nodes.size());
    // Only raw pointers are passed; nodes keeps ownership of the records for the whole call.
    for (const auto& node : nodes) records.push_back(node.get());
    // The folder and file are made without following links, never on the scanned volume.
    std::string error;
    if (!app::ExportScanResultFile(app::kScanResultFolder, name, volume, volumePath, records, error)) {
        page.ShowStatus(
            QStringLiteral("The scan results could not be exported: %1").arg(QString::fromStdString(error)));
        return {};
    }
    page.ShowStatus(QStringLiteral("Scan results exported to %1").arg(path));
    return path;
}
