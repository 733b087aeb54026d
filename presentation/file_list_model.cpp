/*
 * Serves the list rows to a Qt view and keeps checkedCount_ equal to the number of rows whose
 * checked value is 1 through appends, resets, check changes and filters. Changes that move or
 * remove rows go through ChangeRows, which wraps them in a model reset and then emits
 * rowsRelinked. Single check changes emit dataChanged and rowCheckChanged instead. The header
 * image is stored apart from the counts and changes only through SetHeaderImage.
 */
#include "presentation/file_list_model.h"

#include "controls/check3_tree_ctrl.h"

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent has zero rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

const FileListItem* FileListModel::Row(int row) const {
    // An out-of-range row gives null, which CellText and data turn into empty values.
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)] : nullptr;
}

QString FileListModel::CellText(int row, int column) const {
    const FileListItem* item = Row(row);
    if (!item) return {};
    switch (column) {
        case kName:
            return item->name;
        case kPath:
            return item->path;
        case kCreated:
            return item->created;
        case kModified:
            return item->modified;
        case kNumber:
            return QString::number(item->number);
        case kChance:
            return filelist::ChanceText(item->chance);
        default:
            return {};
    }
}

QColor FileListModel::ChanceColour(int32_t chance) {
    switch (chance) {
        case 1:
            return {37, 132, 15};  // Excellent
        case 2:
            return {0, 0, 255};  // Good
        case 3:
            return {255, 165, 0};  // Poor
        case 4:
            return {255, 0, 0};  // None
        default:
            return {0, 0, 0};
    }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    const FileListItem* item = index.isValid() ? Row(index.row()) : nullptr;
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return CellText(index.row(), index.column());
    // Every cell of a row, the check column included, takes the row's chance colour.
    if (role == Qt::ForegroundRole) return ChanceColour(item->chance);
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    static const char* const titles[] = {
        "", "FileName", "FilePath", "Date Created", "Date Modified", "Number", "Recovery Chances"};
    if (section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(titles[section]);
    // The check column has no title text; it shows the checkbox image for headerImage_ instead.
    if (role == Qt::DecorationRole && section == kCheck) return CCheck3TreeCtrl::StateImage(headerImage_);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((section == kCreated ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

void FileListModel::AppendRows(std::vector<FileListItem>&& rows) {
    // An empty batch returns early because the inserted range first..first+n-1 would otherwise end
    // before it starts.
    if (rows.empty()) return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (FileListItem& row : rows) {
        if (row.checked == 1) ++checkedCount_;
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

void FileListModel::ResetRows(std::vector<FileListItem>&& rows) {
    beginResetModel();
    rows_ = std::move(rows);
    checkedCount_ = 0;
    for (const FileListItem& row : rows_) checkedCount_ += row.checked == 1 ? 1 : 0;
    endResetModel();
}

void FileListModel::Clear() { ResetRows({}); }

void FileListModel::SetItemChecked(int row, int value) {
    // An unchanged value returns before the count is touched, so repeated calls do not count a row
    // twice.
    if (!Row(row) || rows_[size_t(row)].checked == value) return;
    rows_[size_t(row)].checked = value;
    // Setting 1 adds one to the count; clearing a checked row back to 0 subtracts one.
    checkedCount_ += value == 1 ? 1 : -1;
    // The whole row, from the check column to the chance column, is repainted.
    emit dataChanged(index(row, kCheck), index(row, kChance));
    emit rowCheckChanged(row);
}

void FileListModel::ToggleChecked(int row) {
    // Any nonzero mark counts as checked here and flips to 0.
    if (const FileListItem* item = Row(row)) SetItemChecked(row, item->checked ? 0 : 1);
}

template <typename Change>
void FileListModel::ChangeRows(Change change) {
    beginResetModel();
    // The change runs between the begin and end of the reset, so the view never reads rows_ while
    // it is being reordered or shrunk.
    change();
    endResetModel();
    // This is emitted after every reset, even one where nothing moved, so the owner must treat its
    // row numbers as stale after each call.
    emit rowsRelinked();
}

bool FileListModel::SortByCode(int code) {
    // An invalid code returns false with no reset and no rowsRelinked.
    if (!filelist::IsSortCode(code)) return false;
    ChangeRows([&] { filelist::SortByCode(rows_, code); });
    return true;
}

void FileListModel::FilterByName(const QString& text, bool matchCase, bool matchWord) {
    // The filter returns how many checked rows it removed, and subtracting that keeps the count in
    // step.
    ChangeRows([&] { checkedCount_ -= filelist::FilterByName(rows_, text, matchCase, matchWord); });
}

void FileListModel::FilterByType(int category) {
    ChangeRows([&] { checkedCount_ -= filelist::FilterByType(rows_, category); });
}

void FileListModel::FilterByDate(int kind, int64_t from, int64_t to) {
    ChangeRows([&] { checkedCount_ -= filelist::FilterByDate(rows_, kind, from, to); });
}

void FileListModel::SetHeaderImage(int image) {
    if (image == headerImage_) return;
    headerImage_ = image;
    emit headerDataChanged(Qt::Horizontal, kCheck, kCheck);
}

int FileListModel::HeaderImageForCounts() const {
    // With no rows both sides are zero, so an empty list reports all.
    if (int(rows_.size()) == checkedCount_) return kHeaderAll;
    return checkedCount_ == 0 ? kHeaderNone : kHeaderSome;
}
