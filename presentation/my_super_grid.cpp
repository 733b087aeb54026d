/*
 * Builds and refreshes the drive grid's root volume rows and their previous-scan children, and
 * keeps two pieces of state across refills: the disk images the user added and the bad-sector maps
 * applied, keyed by the file they target. Machine volumes come from a list passed in; images are
 * probed through the engine as one whole volume or partition by partition, and scan result files
 * are attached by drive key. Each volume row keeps its scan path in its item data, which the
 * readers, the map handling and the previous-scan matching all read back. The two context-menu
 * actions report through statusText.
 */
#include "presentation/my_super_grid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <sys/stat.h>
#include <unistd.h>

#include "core/bad_sector_map.h"
#include "core/engine_session.h"
#include "core/partition_table.h"
#include "core/scan_result_name.h"
#include "core/volume_description.h"
#include "core/volume_failure.h"
#include "core/volume_location.h"
#include "controls/dialog_units.h"
#include "controls/resource_image.h"
#include "platform/device_descriptors.h"

namespace {

constexpr uint64_t kLargestGiB = 4096;  // volumes of 4097 GiB or more get no row

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString Capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// The byte count is shifted down to whole GiB and must stay below 4097, so 4096.5 GiB shifts to
// 4096 and passes while 4097 GiB fails; an unknown size never passes.
bool SizeAllowed(std::optional<uint64_t> total) { return total && (*total >> 30) < kLargestGiB + 1; }

}  // namespace

CMySuperGrid::CMySuperGrid(QWidget* parent) : CSuperGridCtrl(parent) {
    setObjectName(QStringLiteral("4097"));
    const QSize iconSize(32, 32);
    SetImageList({ResourceImage(ResourceKind::Png, 179, iconSize),
                  ResourceImage(ResourceKind::Png, 189, iconSize),
                  ResourceImage(ResourceKind::Png, 190, iconSize)});
    SetExtendedStyle(true, true);
    // The original's widths, scaled with the desktop font.
    InsertColumn(0, QStringLiteral("Drive"), ScaledPixels(font(), 300));
    InsertColumn(1, QStringLiteral("Type"), ScaledPixels(font(), 100));
    InsertColumn(2, QStringLiteral("Capacity"), ScaledPixels(font(), 180));
    InsertColumn(3, QStringLiteral("Details"), ScaledPixels(font(), 235));

    addImageAction_ = new QAction(QStringLiteral("Add disk image\u2026"), this);
    addImageAction_->setObjectName(QStringLiteral("addDiskImage"));
    addImageAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addImageAction_->setShortcutContext(Qt::WindowShortcut);
    connect(addImageAction_, &QAction::triggered, this, &CMySuperGrid::PromptAddDiskImage);
    addAction(addImageAction_);

    badMapAction_ = new QAction(QStringLiteral("Bad-sector map\u2026"), this);
    badMapAction_->setObjectName(QStringLiteral("badSectorMap"));
    badMapAction_->setToolTip(
        QStringLiteral("The map GNU ddrescue wrote while copying a failing disk: the areas it could not "
                       "rescue are read as unreadable, so files on them are not offered as sound"));
    connect(badMapAction_, &QAction::triggered, this, &CMySuperGrid::PromptBadSectorMap);
    addAction(badMapAction_);
}

// ---- texts and rules ----

QString CMySuperGrid::CapacityText(std::optional<uint64_t> bytes, bool free) {
    if (!bytes) return {};
    // Bytes are cut to whole MiB first, and above 1023 MiB the GB figure divides those by 1024
    // with two decimals: 1536 MiB gives "1.50 GB", 500 MiB gives "500 MB", and under 1 MiB gives
    // "0 MB".
    const uint64_t mebibytes = *bytes >> 20;
    const QString prefix = free ? QStringLiteral("Free Capacity ") : QString();
    if (mebibytes > 1023) return prefix + QString::asprintf("%2.2f GB", double(mebibytes) / 1024.0);
    return prefix + QString::asprintf("%d MB", int(mebibytes));
}

QString CMySuperGrid::DriveText(const app::ListedVolume& volume) {
    // An unmounted volume falls back to its device path; when both are empty the text is empty and
    // VolumeHasRow drops the volume.
    return Utf8(volume.mountPoint.empty() ? volume.device : volume.mountPoint);
}

bool CMySuperGrid::VolumeHasRow(const app::ListedVolume& volume) {
    return !DriveText(volume).isEmpty() && SizeAllowed(volume.totalBytes);
}

// ---- rows ----

CTreeItem* CMySuperGrid::AddVolumeRow(const QString& driveText, const QString& volumePath,
                                      const QString& fileSystem, const QString& details,
                                      std::optional<uint64_t> total, bool removable) {
    auto info = std::make_unique<CItemInfo>();
    info->text = driveText;
    // The details column gets the name of a bad-sector map prefixed when one is recorded for
    // volumePath's file.
    info->subItems = {fileSystem, CapacityText(total), DetailsWithMap(details, volumePath)};
    info->image = removable ? kUsbStickIcon : kHardDiskIcon;
    // The item data holds the path a scan opens; VolumePath, previous-scan matching and map
    // updates all read it from here.
    info->data = volumePath;
    return InsertRootItem(std::move(info));
}

int CMySuperGrid::AddVolumeRows(const std::vector<app::ListedVolume>& volumes) {
    int added = 0;
    for (const app::ListedVolume& volume : volumes) {
        if (!VolumeHasRow(volume)) continue;
        const QString drive = DriveText(volume);
        // A driveType of 2 gets the USB stick icon and any other the hard disk icon; a null row
        // from the insert ends the loop, so later volumes are neither added nor counted.
        if (!AddVolumeRow(drive, drive, Utf8(volume.fileSystem), CapacityText(volume.freeBytes, true),
                          volume.totalBytes, volume.driveType == 2))
            break;
        ++added;
    }
    return added;
}

namespace {

// A block device this user may not read is read through a descriptor handed over on the
// user's behalf (`request`, udisks2 in the program); every read below goes through the
// platform's device open, which uses it. Only a user's own request (`mayAsk`) asks; a
// refill reuses a grant.
bool ReadableThroughGrant(const QString& path, bool mayAsk,
                          const std::function<bool(const QString&)>& request) {
    struct stat st {};
    const std::string device = path.toStdString();
    // Only block devices are tried: a missing path or any other kind of file fails at once.
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    // A descriptor that can already be duplicated means an earlier grant still holds; the copy is
    // closed at once, as only its existence is checked.
    if (int held = platform::DuplicateDeviceDescriptor(device); held >= 0) {
        ::close(held);
        return true;
    }
    // Otherwise the callback is asked only when asking is allowed and a callback is set, and its
    // answer is the result.
    return mayAsk && request && request(path);
}

}  // namespace

int CMySuperGrid::AddDiskImageRows(const QString& path, QString* error) {
    const UndeleteApi* api = app::Engine();
    if (!api) {
        if (error) *error = QStringLiteral("The recovery engine is not available on this system.");
        return 0;
    }
    const QFileInfo file(path);
    if (!file.exists()) {
        if (error) *error = QStringLiteral("%1 does not exist.").arg(path);
        return 0;
    }
    // A call with an error pointer, as from the prompt, may ask for access; RefillVolumes passes
    // null and so only reuses existing grants.
    if (!file.isReadable() && !ReadableThroughGrant(path, error != nullptr, readAccess_)) {
        // Say what to do about it, not only what went wrong.
        if (error)
            *error = QStringLiteral("%1 cannot be read: Permission denied. %2.")
                         .arg(path, Capitalised(QString::fromStdString(app::PermissionHint(Utf8(path)))));
        return 0;
    }
    const std::string diskPath = Utf8(path);
    // A file shows its name (the folder goes to the details); a device its path.
    const QString shown = file.isFile() ? file.fileName() : path;
    const QString where = file.isFile() ? QStringLiteral("Image file in %1").arg(file.absolutePath())
                                        : QStringLiteral("Device");
    std::string readError;
    const app::PartitionTable table = app::ReadPartitionTable(diskPath, &readError);
    int added = 0;
    std::string openError;
    // No partition table together with a read error means the file could not be read at all; with
    // no error it is handled as a single volume.
    if (table.kind == app::PartitionTable::Kind::None) {
        if (!readError.empty()) {
            if (error) *error = QStringLiteral("%1 cannot be read: %2.").arg(path, Utf8(readError));
            return 0;
        }
        // A volume image (or a partition device): one row for the whole of it.
        const std::string enginePath = app::WholeVolumePath(diskPath);
        app::VolumeDescription description;
        // A volume the engine cannot describe, or whose size SizeAllowed rejects, adds no row.
        if (app::DescribeVolume(api, enginePath, description, openError) &&
            SizeAllowed(description.volumeBytes)) {
            AddVolumeRow(shown, Utf8(enginePath), Utf8(description.fileSystem), where,
                         description.volumeBytes, false);
            ++added;
        }
    } else {
        // A whole disk: one row per partition that holds NTFS or FAT.
        for (const app::PartitionInfo& partition : table.partitions) {
            // Each partition gets its own engine path within the disk; one the engine cannot
            // describe is skipped, not fatal, so the partitions after it are still listed.
            const std::string enginePath = app::PartitionVolumePath(diskPath, partition);
            app::VolumeDescription description;
            if (!app::DescribeVolume(api, enginePath, description, openError) ||
                !SizeAllowed(description.volumeBytes))
                continue;
            AddVolumeRow(QStringLiteral("%1 partition %2").arg(shown).arg(partition.number), Utf8(enginePath),
                         Utf8(description.fileSystem), where, description.volumeBytes, false);
            ++added;
        }
    }
    // With no rows added, this text replaces any earlier one, also when partitions existed but
    // none held a recognised file system.
    if (added == 0 && error) *error = QStringLiteral("%1 holds no NTFS, FAT or exFAT volume.").arg(path);
    return added;
}

bool CMySuperGrid::AddDiskImage(const QString& path, QString* error) {
    // The path is made absolute first, so one image named two ways is listed once; a repeat counts
    // as success and adds nothing.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (diskImages_.contains(absolute)) return true;  // already listed
    if (AddDiskImageRows(absolute, error) == 0) return false;
    // The path is remembered only once rows were added, so RefillVolumes never retries an image
    // that failed.
    diskImages_.append(absolute);
    return true;
}

CTreeItem* CMySuperGrid::AddPreviousScanRow(CTreeItem* driveRow, const QString& fileName) {
    if (!driveRow) return nullptr;
    const std::optional<app::ScanResultName> name = app::ParseScanResultFileName(Utf8(fileName));
    // The file name must parse as a scan result name: its drive key gives the row title and its
    // time text the third column.
    if (!name) return nullptr;
    auto info = std::make_unique<CItemInfo>();
    info->image = kHardDiskIcon;
    info->text = Utf8(app::PreviousScanRowTitle(name->key));
    info->subItems = {QStringLiteral("Scan Time:"), Utf8(name->timeText), QStringLiteral("Import")};
    CTreeItem* row = InsertItem(driveRow, std::move(info), false);
    viewport()->update();
    return row;
}

QString CMySuperGrid::ScanFolderOrDefault(const QString& folder) const {
    return folder.isEmpty() ? QDir::current().filePath(QString::fromLatin1(app::kScanResultFolder)) : folder;
}

int CMySuperGrid::ListPreviousScansFrom(int firstRoot, const QString& folder) {
    const QDir dir(ScanFolderOrDefault(folder));
    if (!dir.exists()) return 0;
    // Only files with the scan result extension, in name order, so each drive's scans appear in
    // that order.
    const QStringList files = dir.entryList(
        {QStringLiteral("*") + QString::fromLatin1(app::kScanResultExtension)}, QDir::Files, QDir::Name);
    int added = 0;
    for (const QString& file : files) {
        const std::optional<app::ScanResultName> name = app::ParseScanResultFileName(Utf8(file));
        if (!name) continue;
        // A file goes to at most one row: the first root from firstRoot on whose stored path has
        // the file's drive key; the break ends the search even when no row was made.
        for (int i = std::max(firstRoot, 0); i < RootCount(); ++i) {
            CTreeItem* root = GetRootItem(i);
            const QString path = root->info->data.toString();
            if (path.isEmpty() || app::DriveKey(Utf8(path)) != name->key) continue;
            if (AddPreviousScanRow(root, file)) ++added;
            break;
        }
    }
    return added;
}

int CMySuperGrid::ListPreviousScans(const QString& folder) { return ListPreviousScansFrom(0, folder); }

void CMySuperGrid::RefillVolumes(const std::vector<app::ListedVolume>& volumes, const QString& scanFolder) {
    // Order matters: the rows are cleared, the machine volumes added, the remembered images probed
    // again without an error pointer (so no access prompt), and the previous scans attached last,
    // once every volume row exists.
    DeleteAll();
    AddVolumeRows(volumes);
    for (const QString& image : diskImages_) AddDiskImageRows(image, nullptr);
    // The page's preparation: the grid is shown without check boxes and grid lines.
    SetExtendedStyle(false, false);
    ListPreviousScans(scanFolder);
}

void CMySuperGrid::PromptAddDiskImage() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Add disk image"), QDir::currentPath(),
        QStringLiteral("Disk and volume images (*.img *.raw *.dd *.bin *.ima *.vfd);;All files (*)"));
    if (path.isEmpty()) return;
    // The root count before the add marks where the new image's rows begin, so only those get
    // previous scans and the first of them is selected.
    const int firstRoot = RootCount();
    QString error;
    if (!AddDiskImage(path, &error)) {
        emit statusText(error);
        return;
    }
    ListPreviousScansFrom(firstRoot, QString());
    for (int i = firstRoot; i < RootCount(); ++i) {
        // The first new root with a row index of 0 or more is selected and scrolled into view.
        if (GetRootItem(i)->row >= 0) {
            SelectItem(GetRootItem(i)->row);
            scrollTo(model()->index(GetRootItem(i)->row, 0));
            break;
        }
    }
    emit statusText(QStringLiteral("Added %1").arg(QFileInfo(path).absoluteFilePath()));
}

// ---- bad-sector maps ----

QString CMySuperGrid::BadSectorMapOf(const QString& volumePath) const {
    // The lookup goes through BadSectorMapTarget of the volume path, so every volume path with the
    // same target finds the same map.
    if (badMaps_.isEmpty() || volumePath.isEmpty()) return {};
    return badMaps_.value(Utf8(app::BadSectorMapTarget(Utf8(volumePath))));
}

QString CMySuperGrid::DetailsWithMap(const QString& details, const QString& volumePath) const {
    const QString map = BadSectorMapOf(volumePath);
    if (map.isEmpty()) return details;
    // First, so that a long folder in the details does not hide it.
    const QString named = QStringLiteral("Bad-sector map %1").arg(QFileInfo(map).fileName());
    // For example, map "disk.map" and details "Image file in /data" give "Bad-sector map disk.map;
    // Image file in /data".
    return details.isEmpty() ? named : named + QStringLiteral("; ") + details;
}

bool CMySuperGrid::ApplyBadSectorMap(int row, const QString& mapPath, QString* message) {
    // A previous-scan row or a row without a stored path counts as no volume; PromptBadSectorMap
    // passes row -1 to get just this message.
    const QString volume = IsPreviousScanRow(row) ? QString() : VolumePath(row);
    if (volume.isEmpty()) {
        if (message) *message = QStringLiteral("Select the drive or image the bad-sector map belongs to.");
        return false;
    }
    app::BadSectorMap used;
    std::string error;
    if (!app::UseBadSectorMap(Utf8(mapPath), Utf8(volume), used, error)) {
        if (message)
            *message =
                QStringLiteral("Cannot use the map file %1 for %2: %3.").arg(mapPath, volume, Utf8(error));
        return false;
    }
    // The map is stored under the file the engine reports as used, with the map's absolute path,
    // replacing any earlier map for that file.
    badMaps_.insert(Utf8(used.file), QFileInfo(mapPath).absoluteFilePath());
    // The details of every row on that file name the map.
    for (int i = 0; i < RootCount(); ++i) {
        CTreeItem* root = GetRootItem(i);
        // Roots without three subitems are skipped, since index 2 holds the details.
        if (!root || !root->info || root->info->subItems.size() < 3) continue;
        const QString path = root->info->data.toString();
        if (path.isEmpty() || app::BadSectorMapTarget(Utf8(path)) != used.file) continue;
        QString details = root->info->subItems[2];
        // An earlier map's name goes.
        if (details.startsWith(QLatin1String("Bad-sector map "))) {
            const int end = details.indexOf(QLatin1String("; "));
            details = end < 0 ? QString() : details.mid(end + 2);
        }
        root->info->subItems[2] = DetailsWithMap(details, path);
    }
    viewport()->update();
    if (message) {
        // An image by its name (its row is selected), a device by its path.
        const QFileInfo target(Utf8(used.file));
        const QString file = target.isFile() ? target.fileName() : target.filePath();
        const QString map = QFileInfo(mapPath).fileName();
        *message = used.bytes == 0
                       ? QStringLiteral("Bad-sector map %1: every area of %2 was rescued.").arg(map, file)
                       : QStringLiteral(
                             "Bad-sector map %1: %2 bytes of %3 in %4 %5 were not rescued and are "
                             "read as unreadable.")
                             .arg(map)
                             .arg(used.bytes)
                             .arg(file)
                             .arg(used.areas)
                             .arg(used.areas == 1 ? QStringLiteral("area") : QStringLiteral("areas"));
    }
    return true;
}

void CMySuperGrid::PromptBadSectorMap() {
    const int row = GetSelectedItem();
    QString message;
    // Without a selected volume row no file dialog opens; the call with row -1 only supplies the
    // status text.
    if (row < 0 || IsPreviousScanRow(row) || VolumePath(row).isEmpty()) {
        ApplyBadSectorMap(-1, QString(), &message);
        emit statusText(message);
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Bad-sector map of %1").arg(GetItemText(row, 0)), QDir::currentPath(),
        QStringLiteral("GNU ddrescue map files (*.map *.mapfile *.log);;All files (*)"));
    if (path.isEmpty()) return;
    ApplyBadSectorMap(row, path, &message);
    emit statusText(message);
}

// ---- reading the grid ----

QString CMySuperGrid::VolumePath(int row) const {
    const CTreeItem* node = GetTreeItem(row);
    return node && node->info ? node->info->data.toString() : QString();
}

QString CMySuperGrid::SelectedVolumePath() const { return VolumePath(GetSelectedItem()); }

bool CMySuperGrid::IsPreviousScanRow(int row) const {
    return GetItemText(row, 0).contains(QStringLiteral("Previous Scan"));
}

QString CMySuperGrid::ScanResultFileName(int row) const {
    if (!IsPreviousScanRow(row)) return {};
    // The file name is rebuilt from the row's title and its third column, the time text
    // AddPreviousScanRow put there; empty when that fails.
    const std::optional<std::string> name =
        app::PreviousScanFileName(Utf8(GetItemText(row, 0)), Utf8(GetItemText(row, 2)));
    return name ? Utf8(*name) : QString();
}

QIcon CMySuperGrid::IconForThemeName(const QString& name) {
    // PNG 179 is the default; the removable-media name picks 190 and the floppy or flash names
    // pick 189, the same images the constructor gives the hard disk, USB stick and memory card
    // icons.
    int fallback = 179;
    if (name == QLatin1String("drive-removable-media"))
        fallback = 190;
    else if (name == QLatin1String("media-floppy") || name == QLatin1String("media-flash"))
        fallback = 189;
    return ThemeIconOr(name, fallback);
}

// ---- the operations the tree grid asks ----

std::unique_ptr<CItemInfo> CMySuperGrid::CopyData(const CItemInfo& info) {
    return std::make_unique<CItemInfo>(info);
}

int CMySuperGrid::GetIcon(const CTreeItem* node) const { return CSuperGridCtrl::GetIcon(node); }

void CMySuperGrid::OnRowDoubleClicked(int row) {
    // The count is read before emitting, because a connected slot runs during emit and may remove
    // rows.
    const quint64 removals = RemovalCount();
    if (IsPreviousScanRow(row)) {
        const QString file = ScanResultFileName(row);
        if (!file.isEmpty()) emit loadScanResult(file);
    }
    // The page may have rebuilt the grid while loading; then the row is gone.
    if (RemovalCount() == removals) CSuperGridCtrl::OnRowDoubleClicked(row);
}

void CMySuperGrid::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(addImageAction_);
    menu.addAction(badMapAction_);
    menu.exec(event->globalPos());
}
