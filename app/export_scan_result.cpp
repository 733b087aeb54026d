#include "app/export_scan_result.h"

#include <QDir>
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
  if (volumePath.empty()) volumePath = LoadedVolumePath();
  const auto& nodes = page.PathDlg()->Nodes();
  if (volumePath.empty() || nodes.empty()) {
    page.ShowStatus(QStringLiteral("There are no scan results to export"));
    return {};
  }
  QDir().mkpath(QString::fromLatin1(app::kScanResultFolder));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string key = app::DriveKey(QFile::encodeName(QString::fromStdU16String(volumePath)).toStdString());
  const QString path =
      QString::fromLatin1(app::kScanResultFolder) + u'/' + QString::fromStdString(app::ScanResultFileName(key, local));
  std::vector<const app::FileNodeInfo*> records;
  records.reserve(nodes.size());
  for (const auto& node : nodes) records.push_back(node.get());
  std::string error;
  if (!app::WriteScanResultFile(QFile::encodeName(path).toStdString(), volumePath, records, error)) {
    page.ShowStatus(QStringLiteral("The scan results could not be exported: %1").arg(QString::fromStdString(error)));
    return {};
  }
  page.ShowStatus(QStringLiteral("Scan results exported to %1").arg(path));
  return path;
}
