// CMySuperGrid (control 4097): the drive grid of the drive page. One root row per volume
// with its icon and the columns "Drive", "Type", "Capacity" and "Details" (free space), and
// under a volume the "Previous Scan(KEY:)" rows of the scan result files saved for it.
//
// Which volumes get a row: a volume of the machine's list with a mount path (the drive
// text, "/media/usb/") or, when it is not mounted, with a device node ("/dev/sdb1"), and a
// known size below 4097 GiB. Image files and devices the user names (command line, "Add
// disk image..." in the context menu, Ctrl+O) get rows too: a volume image one row, a
// whole-disk image or device one row per NTFS or FAT partition ("disk.img partition 2");
// an image file shows its file name, with its folder in the details. Every volume row
// keeps the path the scan opens (VolumePath): for machine volumes the drive text, for
// images and devices the engine path ("/path/disk.img@1048576+524288000" for a partition).
// A scan result file belongs to the first volume row whose VolumePath has its drive key.
//
// "Bad-sector map..." (context menu, beside "Add disk image...") reads a GNU ddrescue map
// for the image or device of the selected volume row: the areas it does not mark as
// rescued are read as unreadable from then on. The rows on that file name the map in their
// details, and the status line says how much of the file it leaves unread.
//
// A double click on a "Previous Scan" row asks the page to load that scan result file
// (loadScanResult); Delete, the keypad keys, plus/minus boxes and dragging of
// previous-scan rows work as the tree grid does.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/volume_list.h"
#include "controls/super_grid_ctrl.h"

class QAction;

class CMySuperGrid : public CSuperGridCtrl {
    Q_OBJECT
public:
    // Creates the grid with its icons (PNG 179, 189, 190), its columns ("Drive" 300, "Type"
    // 100, "Capacity" 180, "Details" 235), check boxes and grid lines; objectName "4097".
    explicit CMySuperGrid(QWidget* parent = nullptr);

    // Icon indices.
    static constexpr int kHardDiskIcon = 0;
    static constexpr int kMemoryCardIcon = 1;
    static constexpr int kUsbStickIcon = 2;

    // "%2.2f GB" of whole mebibytes / 1024 above 1023 MiB, else "%d MB"; with `free`, the
    // texts "Free Capacity %2.2f GB" / "Free Capacity %d MB". Empty for an unknown size.
    static QString CapacityText(std::optional<uint64_t> bytes, bool free = false);
    // Whether a volume of the machine's list gets a row, and its drive text.
    static bool VolumeHasRow(const app::ListedVolume& volume);
    static QString DriveText(const app::ListedVolume& volume);

    // One root row per volume that passes VolumeHasRow, in list order; returns the number of
    // rows added.
    int AddVolumeRows(const std::vector<app::ListedVolume>& volumes);

    // Rows for an image file or device the user named; the path is remembered so that
    // RefillVolumes adds it again. False, with a text for the status line in `error`, when
    // nothing in it can be scanned (no rows are added then). Uses the engine to recognise
    // file systems.
    bool AddDiskImage(const QString& path, QString* error = nullptr);
    // How a device this user may not read is opened read-only on the user's behalf (the
    // desktop's password prompt); true when it can be read now. None: such a device fails.
    void SetReadAccessRequest(std::function<bool(const QString& device)> request) {
        readAccess_ = std::move(request);
    }
    const QStringList& DiskImages() const { return diskImages_; }

    // Adds one hidden "Previous Scan(KEY:)" child under `driveRow` for the scan result file
    // `fileName` ("KEY2015-03-03-14-05-09.sif"); the drive row becomes collapsed with a plus
    // box. Null when the name is not a scan result file name.
    CTreeItem* AddPreviousScanRow(CTreeItem* driveRow, const QString& fileName);
    // The scan result files in `folder` ("scan result" under the current directory by
    // default), sorted by name, each under the first volume row whose drive key matches its
    // name. Returns the number of rows added.
    int ListPreviousScans(const QString& folder = QString());

    // Deletes every row, then adds the volume rows and the rows of the remembered disk
    // images, prepares the grid for the page (no check boxes, no grid lines: the page clears
    // the extended styles the grid was created with) and adds the previous scans (the drive
    // page's fill and rebuild).
    void RefillVolumes(const std::vector<app::ListedVolume>& volumes, const QString& scanFolder = QString());

    // The selected row's volume path (what a scan opens), or empty when no volume row is
    // selected.
    QString SelectedVolumePath() const;
    // The volume path of a row; empty for a previous-scan row.
    QString VolumePath(int row) const;
    // Whether a row is a "Previous Scan" row (its column-0 text contains "Previous Scan").
    bool IsPreviousScanRow(int row) const;
    // The scan result file name a previous-scan row stands for ("KEY" + time + ".sif"), or
    // empty.
    QString ScanResultFileName(int row) const;

    // The Qt icon standing for an engine volume icon name (drive-harddisk,
    // drive-removable-media, media-floppy, drive-optical, network-server).
    static QIcon IconForThemeName(const QString& name);

    // Asks for an image file or device (file dialog) and adds it with its previous scans.
    void PromptAddDiskImage();
    // Asks for a ddrescue map file (file dialog) for the selected volume row's image or
    // device and applies it (ApplyBadSectorMap).
    void PromptBadSectorMap();
    // Applies the map at `mapPath` to the file volume row `row` lies on and refills the
    // rows' details; false, with the reason in `message`, when the map cannot be used.
    // `message` gets the status line's text either way.
    bool ApplyBadSectorMap(int row, const QString& mapPath, QString* message = nullptr);
    // The map applied to the file `volumePath` lies on, or empty.
    QString BadSectorMapOf(const QString& volumePath) const;

signals:
    // A double click on a "Previous Scan" row: load the scan result file `fileName` from the
    // scan result folder (UM_LOAD_SCAN_RESULT).
    void loadScanResult(const QString& fileName);
    // A text for the status line (an added image, or why it could not be added).
    void statusText(const QString& text);

protected:
    std::unique_ptr<CItemInfo> CopyData(const CItemInfo& info) override;
    int GetIcon(const CTreeItem* node) const override;
    void OnRowDoubleClicked(int row) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A root row; `details` is the fourth column (the free-space text of a machine volume).
    CTreeItem* AddVolumeRow(const QString& driveText, const QString& volumePath, const QString& fileSystem,
                            const QString& details, std::optional<uint64_t> total, bool removable);
    // ListPreviousScans for the root rows from `firstRoot` on.
    int ListPreviousScansFrom(int firstRoot, const QString& folder);
    int AddDiskImageRows(const QString& path, QString* error);
    std::function<bool(const QString& device)> readAccess_;
    QString ScanFolderOrDefault(const QString& folder) const;

    // `details` with the bad-sector map of `volumePath`'s file named, when it has one.
    QString DetailsWithMap(const QString& details, const QString& volumePath) const;

    QStringList diskImages_;
    QAction* addImageAction_;
    QAction* badMapAction_;
    QMap<QString, QString> badMaps_;  // image or device -> the map applied to it
};
