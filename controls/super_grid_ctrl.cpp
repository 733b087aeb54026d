#include "controls/super_grid_ctrl.h"

// Temporary stand-in while the drawing and tree rules are written.

QString CItemInfo::ColumnText(int column) const {
  if (column == 0) return text;
  return column - 1 < subItems.size() ? subItems[column - 1] : QString();
}

bool CTreeItem::Contains(const CTreeItem* node) const {
  for (; node; node = node->parent)
    if (node == this) return true;
  return false;
}

int SuperGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }
int SuperGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(headers_.size()); }
QVariant SuperGridModel::data(const QModelIndex& index, int role) const {
  CTreeItem* node = Node(index.row());
  if (!node) return {};
  if (role == Qt::DisplayRole) return node->info->ColumnText(index.column());
  return {};
}
QVariant SuperGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size()) return headers_[section];
  return {};
}
CTreeItem* SuperGridModel::Node(int row) const {
  return row >= 0 && row < RowCount() ? rows_[size_t(row)] : nullptr;
}
void SuperGridModel::InsertRows(int at, const std::vector<CTreeItem*>& nodes) {
  if (nodes.empty()) return;
  beginInsertRows({}, at, at + int(nodes.size()) - 1);
  rows_.insert(rows_.begin() + at, nodes.begin(), nodes.end());
  endInsertRows();
  Renumber(at);
}
void SuperGridModel::RemoveRows(int at, int count) {
  if (count <= 0) return;
  beginRemoveRows({}, at, at + count - 1);
  for (int i = at; i < at + count; ++i) rows_[size_t(i)]->row = -1;
  rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
  endRemoveRows();
  Renumber(at);
}
void SuperGridModel::RemoveAll() {
  beginResetModel();
  for (CTreeItem* node : rows_) node->row = -1;
  rows_.clear();
  endResetModel();
}
void SuperGridModel::ChangedRow(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
void SuperGridModel::InsertColumn(int column, const QString& header) {
  beginInsertColumns({}, column, column);
  headers_.insert(column, header);
  endInsertColumns();
}
void SuperGridModel::Renumber(int from) {
  for (size_t i = size_t(from); i < rows_.size(); ++i) rows_[i]->row = int(i);
}

CSuperGridCtrl::CSuperGridCtrl(QWidget* parent) : QTreeView(parent), model_(new SuperGridModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
}
CSuperGridCtrl::~CSuperGridCtrl() = default;

void CSuperGridCtrl::SetImageList(std::vector<QPixmap> icons) { icons_ = std::move(icons); }
void CSuperGridCtrl::SetExtendedStyle(bool checkBoxes, bool gridLines) {
  checkBoxes_ = checkBoxes;
  gridLines_ = gridLines;
}
void CSuperGridCtrl::InsertColumn(int column, const QString& header, int width) {
  model_->InsertColumn(column, header);
  setColumnWidth(column, width);
}
int CSuperGridCtrl::ColumnCount() const { return model_->columnCount(); }
CTreeItem* CSuperGridCtrl::InsertRootItem(std::unique_ptr<CItemInfo> info) {
  auto node = std::make_unique<CTreeItem>();
  node->info = std::move(info);
  CTreeItem* raw = node.get();
  roots_.push_back(std::move(node));
  model_->InsertRows(model_->RowCount(), {raw});
  return raw;
}
CTreeItem* CSuperGridCtrl::InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool) {
  auto node = std::make_unique<CTreeItem>();
  node->info = std::move(info);
  node->parent = parent;
  node->indent = parent->indent + 1;
  parent->collapsed = true;
  CTreeItem* raw = node.get();
  parent->children.push_back(std::move(node));
  return raw;
}
void CSuperGridCtrl::DeleteItem(CTreeItem*) {}
void CSuperGridCtrl::DeleteAll() {
  model_->RemoveAll();
  roots_.clear();
}
int CSuperGridCtrl::GetItemCount() const { return model_->RowCount(); }
CTreeItem* CSuperGridCtrl::GetTreeItem(int row) const { return model_->Node(row); }
CTreeItem* CSuperGridCtrl::GetRootItem(int index) const {
  return index >= 0 && index < RootCount() ? roots_[size_t(index)].get() : nullptr;
}
QString CSuperGridCtrl::GetItemText(int row, int column) const {
  CTreeItem* node = GetTreeItem(row);
  return node ? node->info->ColumnText(column) : QString();
}
int CSuperGridCtrl::GetSelectedItem() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
void CSuperGridCtrl::SelectItem(int row) { setCurrentIndex(model_->index(row, 0)); }
void CSuperGridCtrl::Expand(CTreeItem*) {}
void CSuperGridCtrl::Collapse(CTreeItem*) {}
void CSuperGridCtrl::ExpandAll(CTreeItem*) {}
void CSuperGridCtrl::ToggleNode(CTreeItem*) {}
bool CSuperGridCtrl::MoveItem(CTreeItem*, CTreeItem*) { return false; }
QRect CSuperGridCtrl::RowRect(int) const { return {}; }
QRect CSuperGridCtrl::IconRect(int) const { return {}; }
QRect CSuperGridCtrl::PlusMinusRect(int) const { return {}; }
QRect CSuperGridCtrl::CheckRect(int) const { return {}; }
int CSuperGridCtrl::LabelLeft(int) const { return 0; }
std::unique_ptr<CItemInfo> CSuperGridCtrl::CopyData(const CItemInfo& info) { return std::make_unique<CItemInfo>(info); }
int CSuperGridCtrl::GetIcon(const CTreeItem* node) const { return node->info->image; }
QColor CSuperGridCtrl::GetCellRGB() const { return QColor(192, 0, 0); }
void CSuperGridCtrl::OnUpdateListViewItem(CTreeItem*, int, const QString&) {}
void CSuperGridCtrl::OnControlLButtonDown(int, int) {}
QPixmap CSuperGridCtrl::CreateDragImageEx(int) { return {}; }
bool CSuperGridCtrl::OnItemExpanding(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnItemExpanded(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnCollapsing(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnItemCollapsed(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnDeleteItem(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkMultiply(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkSubtract(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkAdd(CTreeItem*) { return true; }
void CSuperGridCtrl::OnVKReturn(int, int) {}
bool CSuperGridCtrl::OnItemLButtonDown(int) { return true; }
void CSuperGridCtrl::OnRowDoubleClicked(int) {}
void CSuperGridCtrl::drawRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  QTreeView::drawRow(p, o, i);
}
void CSuperGridCtrl::mousePressEvent(QMouseEvent* e) { QTreeView::mousePressEvent(e); }
void CSuperGridCtrl::mouseMoveEvent(QMouseEvent* e) { QTreeView::mouseMoveEvent(e); }
void CSuperGridCtrl::mouseReleaseEvent(QMouseEvent* e) { QTreeView::mouseReleaseEvent(e); }
void CSuperGridCtrl::mouseDoubleClickEvent(QMouseEvent* e) { QTreeView::mouseDoubleClickEvent(e); }
void CSuperGridCtrl::keyPressEvent(QKeyEvent* e) { QTreeView::keyPressEvent(e); }
void CSuperGridCtrl::paintEvent(QPaintEvent* e) { QTreeView::paintEvent(e); }
void CSuperGridCtrl::changeEvent(QEvent* e) { QTreeView::changeEvent(e); }
int CSuperGridCtrl::RowAt(const QPoint&) const { return -1; }
int CSuperGridCtrl::RowHeight() const { return 32; }
void CSuperGridCtrl::UpdateRowHeight() {}
void CSuperGridCtrl::CollectShown(CTreeItem*, std::vector<CTreeItem*>&) const {}
int CSuperGridCtrl::SubtreeRowCount(const CTreeItem*) const { return 0; }
void CSuperGridCtrl::HideSubtreeRows(CTreeItem*) {}
void CSuperGridCtrl::ClearRows(CTreeItem*) {}
void CSuperGridCtrl::ToggleCheck(int) {}
void CSuperGridCtrl::EndDrag() {}
