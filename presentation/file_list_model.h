// The row store of the deleted-file list: the FileListItem rows in display order, the
// number of checked rows and the column-0 header image. The view asks it for the texts of
// the rows it paints; it keeps no texts of its own.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "presentation/file_list_item.h"

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kCheck = 0, kName, kPath, kCreated, kModified, kNumber, kChance, kColumnCount };
    enum HeaderImage { kHeaderNone = 1, kHeaderAll = 2, kHeaderSome = 3 };

    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The cell text of row r, column c as the list shows it.
    QString CellText(int row, int column) const;
    // The text colour of a row of recovery chance 1..4 (black for any other value); the
    // model gives it as every cell's Qt::ForegroundRole.
    static QColor ChanceColour(int32_t chance);

    const std::vector<FileListItem>& Rows() const { return rows_; }
    const FileListItem* Row(int row) const;
    int CheckedCount() const { return checkedCount_; }

    // Appends rows at the end (one insertion for the whole batch).
    void AppendRows(std::vector<FileListItem>&& rows);
    // Replaces every row; the checked count is recomputed.
    void ResetRows(std::vector<FileListItem>&& rows);
    void Clear();

    // Sets one row's check mark and reports it through rowCheckChanged; nothing when unchanged.
    void SetItemChecked(int row, int value);
    // Flips one row's check mark and reports it.
    void ToggleChecked(int row);

    // Row-array changes that move or remove rows; each ends in a reset of the view and
    // rowsRelinked, so the owner can bring its row links up to date.
    bool SortByCode(int code);
    void FilterByName(const QString& text, bool matchCase, bool matchWord);
    void FilterByType(int category);
    void FilterByDate(int kind, int64_t from, int64_t to);

    int HeaderImageIndex() const { return headerImage_; }
    void SetHeaderImage(int image);
    // The column-0 image for the current rows: all when every row is checked (so an empty
    // list shows all), none when no row is, some otherwise.
    int HeaderImageForCounts() const;

signals:
    void rowCheckChanged(int row);
    void rowsRelinked();

private:
    template <typename Change>
    void ChangeRows(Change change);

    std::vector<FileListItem> rows_;
    int checkedCount_ = 0;
    int headerImage_ = kHeaderNone;
};
