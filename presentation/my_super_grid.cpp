#include "presentation/my_super_grid.h"

#include <QAction>
#include <QIcon>

// Temporary stand-in while the grid's rules are written.

CMySuperGrid::CMySuperGrid(QWidget* parent) : CSuperGridCtrl(parent), addImageAction_(nullptr) {
  setObjectName(QStringLiteral("4097"));
  InsertColumn(0, QStringLiteral("Drive"), 300);
  InsertColumn(1, QStringLiteral("Type"), 100);
  InsertColumn(2, QStringLiteral("Capacity"), 180);
  InsertColumn(3, QStringLiteral("Details"), 235);
}
QString CMySuperGrid::CapacityText(std::optional<uint64_t>, bool) { return {}; }
bool CMySuperGrid::VolumeHasRow(const app::ListedVolume&) { return false; }
QString CMySuperGrid::DriveText(const app::ListedVolume& v) { return QString::fromStdString(v.mountPoint); }
int CMySuperGrid::AddVolumeRows(const std::vector<app::ListedVolume>&) { return 0; }
bool CMySuperGrid::AddDiskImage(const QString&, QString*) { return false; }
CTreeItem* CMySuperGrid::AddPreviousScanRow(CTreeItem*, const QString&) { return nullptr; }
int CMySuperGrid::ListPreviousScans(const QString&) { return 0; }
void CMySuperGrid::RefillVolumes(const std::vector<app::ListedVolume>&, const QString&) {}
QString CMySuperGrid::SelectedVolumePath() const { return {}; }
QString CMySuperGrid::VolumePath(int) const { return {}; }
bool CMySuperGrid::IsPreviousScanRow(int) const { return false; }
QString CMySuperGrid::ScanResultFileName(int) const { return {}; }
QIcon CMySuperGrid::IconForThemeName(const QString&) { return {}; }
void CMySuperGrid::PromptAddDiskImage() {}
std::unique_ptr<CItemInfo> CMySuperGrid::CopyData(const CItemInfo& info) { return std::make_unique<CItemInfo>(info); }
int CMySuperGrid::GetIcon(const CTreeItem* node) const { return node->info->image; }
void CMySuperGrid::OnRowDoubleClicked(int) {}
void CMySuperGrid::contextMenuEvent(QContextMenuEvent*) {}
CTreeItem* CMySuperGrid::AddVolumeRow(const QString&, const QString&, const QString&, std::optional<uint64_t>,
                                      std::optional<uint64_t>, bool) {
  return nullptr;
}
int CMySuperGrid::AddDiskImageRows(const QString&, QString*) { return 0; }
QString CMySuperGrid::ScanFolderOrDefault(const QString& folder) const { return folder; }
