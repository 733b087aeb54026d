/*
 * Shows a tree as a flat list. CTreeItem nodes owned by the control (roots_ and each node's
 * children) hold CItemInfo data, and SuperGridModel keeps raw pointers to the shown nodes, one per
 * row, writing each node's row index back into it (-1 when not shown). Inserting, deleting,
 * expanding, collapsing and moving edit the tree and then add or remove the matching contiguous
 * block of model rows, so a node's shown subtree always sits directly below it. drawRow paints
 * every row itself from the geometry helpers, and the mouse and key handlers drive toggling,
 * checking, a row drag and overridable hooks.
 */
#include "controls/super_grid_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kConnectorColor(192, 192, 192);
const QColor kBoxFrameColor(198, 198, 198);
const QColor kGridLineColor(198, 198, 198);
const QColor kEvenRowColor(230, 230, 230);
constexpr int kCheckSize = 15;

// `text` cut so that it, three dots and `margin` fit into `width`; whole when it fits.
QString CutText(const QFontMetrics& metrics, const QString& text, int width, int margin) {
    // Example: width 100 and margin 4 leave 96 pixels; characters come off the end one at a time
    // until the shortened text plus dots fits, and an empty string comes back when even the dots
    // alone do not fit.
    const int room = width - margin;
    if (metrics.horizontalAdvance(text) <= room) return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > room) cut.chop(1);
    return cut.isEmpty() && metrics.horizontalAdvance(dots) > room ? QString() : cut + dots;
}

}  // namespace

// ---- CItemInfo, CTreeItem ----

QString CItemInfo::ColumnText(int column) const {
    if (column == 0) return text;
    // Column 1 maps to subItems[0]; a negative column or one past the sub-items gives an empty
    // string.
    return column >= 1 && column - 1 < subItems.size() ? subItems[column - 1] : QString();
}

bool CTreeItem::Contains(const CTreeItem* node) const {
    // Walks up the parent chain from node, so a node contains itself; MoveItem relies on this to
    // refuse a drop onto the dragged node or anything beneath it.
    for (; node; node = node->parent)
        if (node == this) return true;
    return false;
}

// ---- SuperGridModel ----

int SuperGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int SuperGridModel::columnCount(const QModelIndex& parent) const {
    // Only the invisible root has rows and columns, keeping the model flat; the hierarchy lives in
    // CTreeItem, not in model indexes.
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant SuperGridModel::data(const QModelIndex& index, int role) const {
    CTreeItem* node = Node(index.row());
    if (!node || !node->info) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return node->info->ColumnText(index.column());
        case Qt::SizeHintRole:
            // Width -1 leaves the width to the view; the height is the one set through
            // SetRowHeight from CSuperGridCtrl::RowHeight.
            return QSize(-1, rowHeight_);
        default:
            return {};
    }
}

QVariant SuperGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_[section];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

CTreeItem* SuperGridModel::Node(int row) const {
    return row >= 0 && row < RowCount() ? rows_[size_t(row)] : nullptr;
}

void SuperGridModel::InsertRows(int at, const std::vector<CTreeItem*>& nodes) {
    if (nodes.empty()) return;
    // Out-of-range positions are pinned, so inserting at 10 into 4 rows appends at row 4.
    at = std::clamp(at, 0, RowCount());
    beginInsertRows({}, at, at + static_cast<int>(nodes.size()) - 1);
    rows_.insert(rows_.begin() + at, nodes.begin(), nodes.end());
    // Every row from the insertion point on has moved down, so their row fields are rewritten
    // before views hear of the change.
    Renumber(at);
    endInsertRows();
}

void SuperGridModel::RemoveRows(int at, int count) {
    // A range that reaches past the end is ignored whole, not trimmed.
    if (at < 0 || count <= 0 || at + count > RowCount()) return;
    beginRemoveRows({}, at, at + count - 1);
    // Row -1 marks a node as not shown; SubtreeRowCount and HideSubtreeRows test for it.
    for (int i = at; i < at + count; ++i) rows_[size_t(i)]->row = -1;
    rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
    Renumber(at);
    endRemoveRows();
}

void SuperGridModel::RemoveAll() {
    beginResetModel();
    for (CTreeItem* node : rows_) node->row = -1;
    rows_.clear();
    endResetModel();
}

void SuperGridModel::ChangedRow(int row) {
    // Without columns there is no valid index to name the range, so nothing is emitted.
    if (row < 0 || row >= RowCount() || headers_.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void SuperGridModel::InsertColumn(int column, const QString& header) {
    column = std::clamp(column, 0, static_cast<int>(headers_.size()));
    beginInsertColumns({}, column, column);
    headers_.insert(column, header);
    endInsertColumns();
}

void SuperGridModel::Renumber(int from) {
    for (size_t i = size_t(std::max(from, 0)); i < rows_.size(); ++i) rows_[i]->row = static_cast<int>(i);
}

// ---- CSuperGridCtrl ----

CSuperGridCtrl::CSuperGridCtrl(QWidget* parent) : QTreeView(parent), model_(new SuperGridModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);  // the control runs its own row drag
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFrameShape(QFrame::NoFrame);  // no sunken client edge

    // The strip holds square cells side by side, its height being the cell size: the first cell is
    // drawn for unchecked items, the second for checked; without it drawRow draws no check
    // pictures.
    QPixmap checks(QStringLiteral(":/bitmap/201"));
    if (!checks.isNull()) {
        const int cell = checks.height();
        checkImages_[0] = checks.copy(0, 0, cell, cell);
        checkImages_[1] = checks.copy(cell, 0, cell, cell);
    }
    UpdateRowHeight();
}

CSuperGridCtrl::~CSuperGridCtrl() {
    // The model refers to nodes by raw pointer; forget them before the nodes go.
    model_->RemoveAll();
}

void CSuperGridCtrl::SetImageList(std::vector<QPixmap> icons) {
    icons_ = std::move(icons);
    // The first image's size is used for every indent step, icon rectangle and the minimum row
    // height.
    if (!icons_.empty()) iconSize_ = icons_.front().deviceIndependentSize().toSize();
    UpdateRowHeight();
    viewport()->update();
}

void CSuperGridCtrl::SetExtendedStyle(bool checkBoxes, bool gridLines) {
    checkBoxes_ = checkBoxes;
    gridLines_ = gridLines;
    viewport()->update();
}

void CSuperGridCtrl::InsertColumn(int column, const QString& header, int width) {
    model_->InsertColumn(column, header);
    setColumnWidth(column, width);
}

int CSuperGridCtrl::ColumnCount() const { return model_->columnCount(); }

int CSuperGridCtrl::RowHeight() const {
    const QFontMetrics metrics(font());
    // Example: a 16-pixel font with no leading and 16-pixel icons gives max(40, 16) = 40 pixels
    // per row.
    return std::max(metrics.height() + metrics.leading() + 24, iconSize_.height());
}

void CSuperGridCtrl::UpdateRowHeight() {
    model_->SetRowHeight(RowHeight());
    // Announcing a change on row 0 and laying out again makes the view, which assumes uniform row
    // heights, fetch the new size hint.
    if (model_->RowCount() > 0) model_->ChangedRow(0);
    doItemsLayout();
}

void CSuperGridCtrl::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateRowHeight();
}

// ---- rows ----

CTreeItem* CSuperGridCtrl::InsertRootItem(std::unique_ptr<CItemInfo> info) {
    if (!info) return nullptr;
    auto node = std::make_unique<CTreeItem>();
    node->info = std::move(info);
    // Roots are indented one step, leaving the first icon-wide step for the plus/minus box left of
    // the icon.
    node->indent = 1;
    CTreeItem* raw = node.get();
    roots_.push_back(std::move(node));
    model_->InsertRows(model_->RowCount(), {raw});
    return raw;
}

CTreeItem* CSuperGridCtrl::InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show) {
    if (!parent || !info) return nullptr;
    const bool parentOpen = parent->row >= 0 && !parent->collapsed;
    // Adding a hidden child under an open parent that already shows children would leave it marked
    // open with part of its subtree missing, so it is collapsed first.
    if (!show && parentOpen && parent->HasChildren()) Collapse(parent);  // keep rows and marks in step
    // The child goes after the parent's shown descendants; a parent at row 3 showing 5 rows below
    // it puts the child at row 9.
    const int insertAt = parent->row + 1 + SubtreeRowCount(parent);
    auto node = std::make_unique<CTreeItem>();
    node->info = std::move(info);
    node->parent = parent;
    node->indent = parent->indent + 1;
    CTreeItem* raw = node.get();
    parent->children.push_back(std::move(node));
    if (show && parentOpen) {
        model_->InsertRows(insertAt, {raw});
    } else {
        // A child that is not shown marks the parent collapsed, so a later Expand inserts it along
        // with its siblings.
        parent->collapsed = true;
    }
    model_->ChangedRow(parent->row);
    viewport()->update();
    return raw;
}

void CSuperGridCtrl::ClearRows(CTreeItem* node) {
    // Marks the whole subtree not shown without touching the model; the caller must remove the
    // rows itself.
    node->row = -1;
    for (auto& child : node->children) ClearRows(child.get());
}

int CSuperGridCtrl::SubtreeRowCount(const CTreeItem* node) const {
    int count = 0;
    for (const auto& child : node->children)
        if (child->row >= 0) count += 1 + SubtreeRowCount(child.get());
    return count;
}

void CSuperGridCtrl::HideSubtreeRows(CTreeItem* node) {
    if (node->row < 0) return;
    model_->RemoveRows(node->row + 1, SubtreeRowCount(node));
}

void CSuperGridCtrl::CollectShown(CTreeItem* node, std::vector<CTreeItem*>& out) const {
    // Pre-order, the order rows appear in: a node, then its children's subtrees; a collapsed node
    // adds only itself.
    out.push_back(node);
    if (node->collapsed) return;
    for (auto& child : node->children) CollectShown(child.get(), out);
}

void CSuperGridCtrl::DeleteItem(CTreeItem* node) {
    if (!node) return;
    ++removals_;
    // The node and its shown descendants form one block, removed before the node is destroyed so
    // the model never holds a freed pointer.
    if (node->row >= 0) model_->RemoveRows(node->row, 1 + SubtreeRowCount(node));
    CTreeItem* parent = node->parent;
    auto& siblings = parent ? parent->children : roots_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
    // Erasing the owning unique_ptr destroys the node and its whole subtree.
    if (it != siblings.end()) siblings.erase(it);
    if (parent && parent->children.empty()) {
        // A parent left childless is reset to open so a child later added with show set appears at
        // once.
        parent->collapsed = false;
        model_->ChangedRow(parent->row);
    }
    viewport()->update();
}

void CSuperGridCtrl::DeleteAll() {
    ++removals_;
    model_->RemoveAll();
    // Model first, then nodes, so the model's raw pointers go before what they point to.
    roots_.clear();
    EndDrag();
    pressedRow_ = -1;
}

int CSuperGridCtrl::GetItemCount() const { return model_->RowCount(); }

CTreeItem* CSuperGridCtrl::GetTreeItem(int row) const { return model_->Node(row); }

CTreeItem* CSuperGridCtrl::GetRootItem(int index) const {
    return index >= 0 && index < RootCount() ? roots_[size_t(index)].get() : nullptr;
}

QString CSuperGridCtrl::GetItemText(int row, int column) const {
    CTreeItem* node = GetTreeItem(row);
    return node && node->info ? node->info->ColumnText(column) : QString();
}

int CSuperGridCtrl::GetSelectedItem() const {
    if (!selectionModel()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CSuperGridCtrl::SelectItem(int row) {
    if (row < 0 || row >= GetItemCount()) {
        clearSelection();
        return;
    }
    setCurrentIndex(model_->index(row, 0));
    // Both the current index and the whole-row selection are set, so keyboard movement continues
    // from this row and GetSelectedItem reports it.
    selectionModel()->select(model_->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- expanding and collapsing ----

void CSuperGridCtrl::Expand(CTreeItem* node) {
    if (!node || !node->HasChildren() || !node->collapsed) return;
    node->collapsed = false;
    // A node that is itself not shown only records the open state; CollectShown uses it when an
    // ancestor is expanded.
    if (node->row < 0) return;
    std::vector<CTreeItem*> rows;
    // Each child's stored collapsed flag decides how deep the inserted block reaches.
    for (auto& child : node->children) CollectShown(child.get(), rows);
    model_->InsertRows(node->row + 1, rows);
    model_->ChangedRow(node->row);
    if (!rows.empty()) scrollTo(model_->index(rows.back()->row, 0));
    viewport()->update();
}

void CSuperGridCtrl::Collapse(CTreeItem* node) {
    if (!node || !node->HasChildren()) return;
    // Rows go first, while the descendants' row fields still tell which of them are shown.
    HideSubtreeRows(node);
    // The node and every node below it that has children start collapsed next time.
    std::vector<CTreeItem*> stack{node};
    while (!stack.empty()) {
        CTreeItem* current = stack.back();
        stack.pop_back();
        // Leaves keep collapsed false, so the flag only marks nodes that actually have children to
        // hide.
        if (current->HasChildren()) current->collapsed = true;
        for (auto& child : current->children) stack.push_back(child.get());
    }
    model_->ChangedRow(node->row);
    viewport()->update();
}

void CSuperGridCtrl::ExpandAll(CTreeItem* node) {
    if (!node) return;
    // Expanding before recursing gives each child a row before its own Expand, so grandchildren
    // are inserted rather than only flagged.
    Expand(node);
    for (auto& child : node->children) ExpandAll(child.get());
}

void CSuperGridCtrl::ToggleNode(CTreeItem* node) {
    if (!node || !node->HasChildren()) return;
    if (node->collapsed) {
        // A hook returning false vetoes the step; the after-hooks' results are not used.
        if (!OnItemExpanding(node)) return;
        Expand(node);
        OnItemExpanded(node);
    } else {
        if (!OnCollapsing(node)) return;
        Collapse(node);
        OnItemCollapsed(node);
    }
}

bool CSuperGridCtrl::MoveItem(CTreeItem* dragged, CTreeItem* target) {
    if (!dragged || !target || !dragged->parent) return false;  // root rows stay where they are
    // Dropping on the current parent would change nothing; Contains also rejects the dragged node
    // itself and its descendants.
    if (target == dragged->parent || dragged->Contains(target)) return false;

    // A copy of the dragged subtree (through the copy operation), then the original goes.
    struct Copier {
        CSuperGridCtrl* grid;
        std::unique_ptr<CTreeItem> Copy(const CTreeItem& from, CTreeItem* parent, int indent) {
            auto node = std::make_unique<CTreeItem>();
            // CopyData is virtual, so a subclass that stores its own CItemInfo type can copy it.
            node->info = grid->CopyData(*from.info);
            node->parent = parent;
            node->indent = indent;
            node->collapsed = from.collapsed;
            for (const auto& child : from.children)
                node->children.push_back(Copy(*child, node.get(), indent + 1));
            return node;
        }
    };
    // The copy is built with its final parent and indents before DeleteItem destroys the dragged
    // subtree.
    std::unique_ptr<CTreeItem> copy = Copier{this}.Copy(*dragged, target, target->indent + 1);
    const bool wasSelected = dragged->row >= 0 && dragged->row == GetSelectedItem();
    DeleteItem(dragged);

    CTreeItem* moved = copy.get();
    const bool show = target->row >= 0 && !target->collapsed;
    // Read after DeleteItem has renumbered rows, so the insertion point already allows for the
    // removed block.
    const int insertAt = target->row + 1 + SubtreeRowCount(target);
    target->children.push_back(std::move(copy));
    if (show) {
        std::vector<CTreeItem*> rows;
        CollectShown(moved, rows);
        model_->InsertRows(insertAt, rows);
        if (wasSelected) SelectItem(moved->row);
    } else {
        target->collapsed = true;
        // A selected item dropped into a closed target leaves the selection on the target.
        if (wasSelected) SelectItem(target->row);
    }
    model_->ChangedRow(target->row);
    viewport()->update();
    return true;
}

// ---- geometry ----

QRect CSuperGridCtrl::RowRect(int row) const {
    if (row < 0 || row >= GetItemCount()) return {};
    const QRect cell = visualRect(model_->index(row, 0));
    const int left = header()->sectionViewportPosition(0);
    // The row spans from column 0's left edge to the wider of the header length and the remaining
    // viewport, so backgrounds fill past the last column.
    return QRect(left, cell.top(), std::max(header()->length(), viewport()->width() - left), cell.height());
}

QRect CSuperGridCtrl::IconRect(int row) const {
    const CTreeItem* node = GetTreeItem(row);
    if (!node) return {};
    const QRect rowRect = RowRect(row);
    // Each indent step is one icon wide; 16-pixel icons at indent 2 put the icon 32 pixels right
    // of the row's left edge, vertically centred.
    QRect icon(QPoint(rowRect.left() + iconSize_.width() * node->indent, 0), iconSize_);
    icon.moveTop(rowRect.top() + (rowRect.height() - iconSize_.height()) / 2);
    return icon;
}

QRect CSuperGridCtrl::PlusMinusRect(int row) const {
    const CTreeItem* node = GetTreeItem(row);
    if (!node || !node->HasChildren()) return {};
    const QRect icon = IconRect(row);
    const int w = iconSize_.width() / 2 + 3;
    const int h = iconSize_.height() / 2 + 3;
    // Centred on the node's connector: the middle of the indent step left of its icon.
    QRect box(0, 0, w, h);
    // Example: 16-pixel icons give an 11 by 11 box centred 8 pixels left of the icon's left edge.
    box.moveCenter(QPoint(icon.left() - iconSize_.width() / 2, icon.center().y()));
    return box;
}

QRect CSuperGridCtrl::CheckRect(int row) const {
    if (!checkBoxes_ || !GetTreeItem(row)) return {};
    const QRect icon = IconRect(row);
    // Two pixels right of the icon; LabelLeft reserves kCheckSize + 4 for it.
    QRect check(icon.right() + 1 + 2, 0, kCheckSize, kCheckSize);
    check.moveTop(icon.top() + (icon.height() - kCheckSize) / 2);
    return check;
}

int CSuperGridCtrl::LabelLeft(int row) const {
    const CTreeItem* node = GetTreeItem(row);
    if (!node) return 0;
    const QRect rowRect = RowRect(row);
    // Example: indent 1 with 16-pixel icons gives left + 34, or left + 53 with check boxes.
    int left = rowRect.left() + (node->indent + 1) * iconSize_.width() + 2;
    if (checkBoxes_) left += kCheckSize + 4;
    return left;
}

int CSuperGridCtrl::RowAt(const QPoint& viewportPoint) const {
    // Probes just inside column 0, so a point in any column finds its row by height alone.
    const QModelIndex index = indexAt(QPoint(header()->sectionViewportPosition(0) + 1, viewportPoint.y()));
    return index.isValid() ? index.row() : -1;
}

// ---- the virtual operations: what the base answers ----

std::unique_ptr<CItemInfo> CSuperGridCtrl::CopyData(const CItemInfo& info) {
    return std::make_unique<CItemInfo>(info);
}

int CSuperGridCtrl::GetIcon(const CTreeItem* node) const {
    if (!node) return -1;
    // An explicit image index wins; otherwise 0 for an open parent, 1 for a collapsed one and 2
    // for a leaf, indexes into the SetImageList list.
    if (node->info && node->info->image != -1) return node->info->image;
    if (node->HasChildren()) return node->collapsed ? 1 : 0;
    return 2;
}

QColor CSuperGridCtrl::GetCellRGB() const { return QColor(192, 0, 0); }

void CSuperGridCtrl::OnUpdateListViewItem(CTreeItem* node, int column, const QString& text) {
    if (!node || !node->info) return;
    if (column == 0) {
        node->info->text = text;
    } else if (column > 0) {
        while (node->info->subItems.size() < column) node->info->subItems.append(QString());
        node->info->subItems[column - 1] = text;
    }
    // A node not shown has row -1, which ChangedRow ignores.
    model_->ChangedRow(node->row);
}

void CSuperGridCtrl::OnControlLButtonDown(int, int) {
    // Cells with an in-place control kind would get their control here; this grid's rows set
    // none, so a click on a cell only selects its row.
}

QPixmap CSuperGridCtrl::CreateDragImageEx(int row) {
    const CTreeItem* node = GetTreeItem(row);
    if (!node) return {};
    const QFontMetrics metrics(font());
    const QString text = node->info->text;
    // Icon, a 6-pixel gap, the text and 6 more, capped at 360 logical pixels.
    const int width = std::min(iconSize_.width() + 6 + metrics.horizontalAdvance(text) + 6, 360);
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and tagged with the ratio, so it paints sharp at logical size on
    // high-density screens.
    QPixmap image(QSize(width, iconSize_.height()) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int icon = GetIcon(node);
    if (icon >= 0 && icon < static_cast<int>(icons_.size())) painter.drawPixmap(0, 0, icons_[size_t(icon)]);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(iconSize_.width() + 6, 0, width - iconSize_.width() - 6, iconSize_.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     CutText(metrics, text, width - iconSize_.width() - 6, 4));
    return image;
}

// The default hooks allow every action; a subclass returns false to veto the expand, collapse,
// delete, keypad or press step that asks.
bool CSuperGridCtrl::OnItemExpanding(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnItemExpanded(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnCollapsing(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnItemCollapsed(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnDeleteItem(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkMultiply(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkSubtract(CTreeItem*) { return true; }
bool CSuperGridCtrl::OnVkAdd(CTreeItem*) { return true; }

void CSuperGridCtrl::OnVKReturn(int row, int column) { OnControlLButtonDown(row, column); }

bool CSuperGridCtrl::OnItemLButtonDown(int) { return true; }

// ToggleNode ignores null nodes and leaves, so double-clicking those changes nothing.
void CSuperGridCtrl::OnRowDoubleClicked(int row) { ToggleNode(GetTreeItem(row)); }

// ---- drawing ----

void CSuperGridCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const int row = index.row();
    const CTreeItem* node = GetTreeItem(row);
    if (!node || !node->info) return;
    const CItemInfo& info = *node->info;
    const QRect rowRect = RowRect(row);
    const QHeaderView* head = header();
    const QPalette& pal = palette();
    // Selection always shows, focused or not.
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    const bool dropTarget = dragging_ && row == dropTarget_;
    // Even rows get a fixed grey stripe, odd rows the palette base colour; the active group keeps
    // colours the same without focus.
    QColor background = row % 2 == 0 ? kEvenRowColor : pal.color(QPalette::Active, QPalette::Base);
    QColor textColor = pal.color(QPalette::Active, QPalette::Text);
    if (selected || dropTarget) {
        background = pal.color(QPalette::Active, QPalette::Highlight);
        textColor = pal.color(QPalette::Active, QPalette::HighlightedText);
    }

    painter->save();
    painter->setFont(option.font);
    painter->fillRect(QRect(rowRect.left(), rowRect.top(), std::max(rowRect.width(), viewport()->width()),
                            rowRect.height()),
                      background);

    const int iconW = iconSize_.width();
    const int col0Left = head->sectionViewportPosition(0);
    const int col0Width = head->sectionSize(0);
    const int midY = rowRect.center().y();
    const QRect iconRect = IconRect(row);
    // Tree parts and the column-0 label are clipped to column 0, so a narrow first column cuts
    // them off instead of spilling into column 1.
    painter->setClipRect(QRect(col0Left, rowRect.top(), col0Width, rowRect.height()));

    // Connector lines: the node's own link to its parent, and the lines of ancestors that
    // have further children below this row.
    painter->setPen(QPen(kConnectorColor, 1));
    if (node->parent) {
        // The middle of the indent step left of the icon, the same x as PlusMinusRect's centre, so
        // the box sits on this line.
        const int x = col0Left + node->indent * iconW - iconW / 2;
        const auto& siblings = node->parent->children;
        const bool last = siblings.back().get() == node;
        // The last child's vertical line stops at mid-row, forming an elbow; earlier siblings run
        // it to the bottom toward the next sibling.
        painter->drawLine(x, rowRect.top(), x, last ? midY : rowRect.bottom());
        painter->drawLine(x, midY, iconRect.left() - 1, midY);
        // An ancestor that is not its parent's last child has siblings further down, so its line
        // passes through this row.
        for (const CTreeItem* up = node->parent; up->parent; up = up->parent) {
            const auto& upSiblings = up->parent->children;
            if (upSiblings.back().get() != up) {
                const int ux = col0Left + up->indent * iconW - iconW / 2;
                painter->drawLine(ux, rowRect.top(), ux, rowRect.bottom());
            }
        }
    }
    if (node->HasChildren() && !node->collapsed) {
        // From the icon down to the children.
        const int x = iconRect.center().x();
        painter->drawLine(x, iconRect.bottom() + 1, x, rowRect.bottom());
    }
    if (node->HasChildren()) {
        const QRect box = PlusMinusRect(row);
        painter->setPen(QPen(kBoxFrameColor, 1));
        painter->setBrush(Qt::white);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(QPen(Qt::black, 1));
        const QPoint c = box.adjusted(0, 0, -1, -1).center();
        // Example: an 11-pixel box gives max(2, 1) = 2, a five-pixel dash.
        const int arm = std::max(2, box.width() / 2 - 4);
        painter->drawLine(c.x() - arm, c.y(), c.x() + arm, c.y());
        // The vertical bar turns the minus into a plus for collapsed nodes.
        if (node->collapsed) painter->drawLine(c.x(), c.y() - arm, c.x(), c.y() + arm);
    }

    // The icon, faded on the drop target of a drag.
    const int icon = GetIcon(node);
    if (icon >= 0 && icon < static_cast<int>(icons_.size())) {
        if (dropTarget) painter->setOpacity(0.5);
        painter->drawPixmap(iconRect.topLeft(), icons_[size_t(icon)]);
        painter->setOpacity(1.0);
    }

    // The label area of column 0.
    const int labelArea = rowRect.left() + (node->indent + 1) * iconW + 2;
    const int col0Right = col0Left + col0Width;
    if (labelArea < col0Right) {
        const QRect label(labelArea, rowRect.top(), col0Right - labelArea, rowRect.height());
        // A custom item colour fills the label area unless selected, so the highlight stays
        // visible.
        painter->fillRect(label, info.color.isValid() && !selected ? info.color : background);
    }
    if (checkBoxes_ && !checkImages_[0].isNull())
        painter->drawPixmap(CheckRect(row), checkImages_[info.check ? 1 : 0]);

    const QFontMetrics metrics(option.font);
    painter->setPen(textColor);
    {
        const int textLeft = LabelLeft(row);
        const int width = col0Right - textLeft;
        if (width > 0) {
            if (info.cellColors.contains(0) && !selected)
                painter->fillRect(QRect(textLeft, rowRect.top(), width, rowRect.height()),
                                  info.cellColors.value(0));
            painter->drawText(QRect(textLeft, rowRect.top(), width, rowRect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              CutText(metrics, info.text, width, 4));
        }
    }
    painter->setClipping(false);

    // Columns 1 onwards, aligned as their header says.
    for (int column = 1; column < model_->columnCount(); ++column) {
        if (head->isSectionHidden(column)) continue;
        const QRect cell(head->sectionViewportPosition(column), rowRect.top(), head->sectionSize(column),
                         rowRect.height());
        if (info.cellColors.contains(column) && !selected)
            painter->fillRect(cell, info.cellColors.value(column));
        const QVariant alignment = model_->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        const int horizontal =
            alignment.isValid() ? (alignment.toInt() & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
        painter->setClipRect(cell);
        painter->drawText(cell.adjusted(6, 0, -6, 0), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                          CutText(metrics, info.ColumnText(column), cell.width(), 12));
    }
    painter->setClipping(false);

    if (gridLines_) {
        painter->setPen(QPen(kGridLineColor, 1));
        painter->drawLine(rowRect.left(), rowRect.bottom(), rowRect.left() + head->length(),
                          rowRect.bottom());
        for (int column = 0; column < model_->columnCount(); ++column) {
            // One pixel inside each column's right edge.
            const int x = head->sectionViewportPosition(column) + head->sectionSize(column) - 1;
            painter->drawLine(x, rowRect.top(), x, rowRect.bottom());
        }
    }
    painter->restore();
}

void CSuperGridCtrl::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (dragging_ && !dragImage_.isNull()) {
        QPainter painter(viewport());
        painter.setOpacity(0.6);
        // The drag image trails the pointer slightly below and to the right, drawn over the rows.
        painter.drawPixmap(dragPoint_ + QPoint(8, 4), dragImage_);
    }
}

// ---- input ----

void CSuperGridCtrl::ToggleCheck(int row) {
    CTreeItem* node = GetTreeItem(row);
    if (!node || !checkBoxes_) return;
    // The check value is flipped between 0 and 1, whatever nonzero value it held.
    node->info->check = node->info->check ? 0 : 1;
    model_->ChangedRow(row);
    viewport()->update();
    emit checkChanged(row, node->info->check);
}

void CSuperGridCtrl::EndDrag() {
    if (!dragging_) return;
    dragging_ = false;
    dropTarget_ = -1;
    dragImage_ = QPixmap();
    viewport()->update();
}

void CSuperGridCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        // Other buttons only select their row, except during a drag, which any of them cancels.
        if (dragging_) {  // another button cancels a drag
            EndDrag();
            leftDown_ = false;
            pressedRow_ = -1;
            event->accept();
            return;
        }
        const int row = RowAt(pos);
        if (row >= 0) SelectItem(row);
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int row = RowAt(pos);
    leftDown_ = true;
    // pressedRow_ stays -1 unless the press lands on the plain row, so box and check clicks never
    // start a drag.
    pressedRow_ = -1;
    if (row < 0) {
        event->accept();
        return;
    }
    if (!OnItemLButtonDown(row)) {
        event->accept();
        return;
    }
    CTreeItem* node = GetTreeItem(row);
    SelectItem(row);
    // The box is tested before the check area, and both before cells, so each click does one
    // thing.
    if (PlusMinusRect(row).contains(pos)) {
        ToggleNode(node);
        event->accept();
        return;
    }
    // The check area runs from the icon's left edge to the label, so clicking the icon toggles the
    // check too.
    if (checkBoxes_ && pos.x() >= IconRect(row).left() && pos.x() < LabelLeft(row)) {
        ToggleCheck(row);
        event->accept();
        return;
    }
    const int column = columnAt(pos.x());
    OnControlLButtonDown(row, column);
    pressedRow_ = row;
    pressPoint_ = pos;
    event->accept();
}

void CSuperGridCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (leftDown_ && !dragging_ && pressedRow_ >= 0 &&
        (pos - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        dragImage_ = CreateDragImageEx(pressedRow_);
    }
    if (dragging_) {
        dragPoint_ = pos;
        const int target = RowAt(pos);
        // Hovering over the dragged row shows no target, so releasing there moves nothing.
        dropTarget_ = target == pressedRow_ ? -1 : target;
        viewport()->update();
    }
    event->accept();
}

void CSuperGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const bool wasDragging = dragging_;
    const int target = dropTarget_;
    // Looked up before EndDrag and the reset; MoveItem still refuses roots, the current parent and
    // the dragged subtree.
    CTreeItem* dragged = GetTreeItem(pressedRow_);
    EndDrag();
    leftDown_ = false;
    pressedRow_ = -1;
    if (wasDragging && dragged && target >= 0) MoveItem(dragged, GetTreeItem(target));
    event->accept();
}

void CSuperGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos);
    // The first click of the pair already acted on a box or a check image.
    if (row < 0 || PlusMinusRect(row).contains(pos) ||
        (checkBoxes_ && pos.x() >= IconRect(row).left() && pos.x() < LabelLeft(row))) {
        event->accept();
        return;
    }
    // Clearing the press state keeps the second click's movement from starting a drag.
    leftDown_ = false;
    pressedRow_ = -1;
    SelectItem(row);
    OnRowDoubleClicked(row);
    event->accept();
}

void CSuperGridCtrl::keyPressEvent(QKeyEvent* event) {
    // During a drag only Escape acts, cancelling it; every other key is swallowed.
    if (dragging_) {
        if (event->key() == Qt::Key_Escape) {
            EndDrag();
            leftDown_ = false;
            pressedRow_ = -1;
        }
        event->accept();
        return;
    }
    const int row = GetSelectedItem();
    CTreeItem* node = GetTreeItem(row);
    // The plus, minus and asterisk actions answer only to the keypad keys; the main-keyboard ones
    // fall through to the view.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Plus:
            if (!keypad) break;
            if (node && OnVkAdd(node) && node->collapsed && node->HasChildren()) ToggleNode(node);
            event->accept();
            return;
        case Qt::Key_Minus:
            if (!keypad) break;
            if (node && OnVkSubtract(node) && !node->collapsed && node->HasChildren()) ToggleNode(node);
            event->accept();
            return;
        case Qt::Key_Asterisk:
            if (!keypad) break;
            if (node && OnVkMultiply(node)) ExpandAll(node);
            event->accept();
            return;
        case Qt::Key_Delete:
            if (node && OnDeleteItem(node)) {
                DeleteItem(node);
                // Selection moves to the row that took the deleted one's place, or the new last
                // row; with no rows left, -1 clears it.
                SelectItem(std::min(row, GetItemCount() - 1));
            }
            event->accept();
            return;
        case Qt::Key_Space:
            if (node) ToggleCheck(row);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (node) OnVKReturn(row, std::max(0, currentIndex().column()));
            event->ignore();  // the page's default command follows
            return;
        default:
            break;
    }
    // Unhandled keys keep the view's normal navigation.
    QTreeView::keyPressEvent(event);
}
