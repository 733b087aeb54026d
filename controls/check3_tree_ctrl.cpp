/*
 * Implements a Qt tree view over a hand-written model whose items own their children through
 * unique_ptr and record their parent and row, so each model index carries its item pointer
 * directly. Check3Delegate paints each item's state image to the left of its text. The view's
 * mouse and key handlers turn a press and release on the same item into ToggleCheck or
 * itemSelected. ToggleCheck writes the new state down the subtree with SetSubtreeState, then up
 * through the ancestors with RecomputeAncestors. Once a parent reaches kIndexThreshold children it
 * gets a case-blind hash, which FindChild uses instead of a linear scan.
 */
#include "controls/check3_tree_ctrl.h"

#include <QKeyEvent>

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <array>

namespace {

constexpr int kStateImageSize = 15;
constexpr int kStateImageLeft = 1;
constexpr int kTextGap = 4;
constexpr int kIndexThreshold = 32;  // children scanned one by one below this many

// Upper-cases each character on its own. The index and the linear search in FindChild both compare
// with this key, so both find the same child.
QString CaseKey(const QString& text) {
    QString key = text;
    for (QChar& c : key) c = c.toUpper();
    return key;
}

// The first item of a text wins, as a search through the children in order would find it.
void AddToIndex(QHash<QString, Check3TreeItem*>& index, Check3TreeItem* item) {
    const QString key = CaseKey(item->text);
    if (!index.contains(key)) index.insert(key, item);
}

// Draws an item's state image in front of its text.
class Check3Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const Check3TreeItem* item = Check3TreeModel::ItemOf(index);
        // The box is centred vertically in the row; for a 20-pixel row its top is rect.top() + (20
        // - 15) / 2, which is 2 pixels down.
        const QRect box(opt.rect.left() + kStateImageLeft,
                        opt.rect.top() + (opt.rect.height() - kStateImageSize) / 2, kStateImageSize,
                        kStateImageSize);
        // Cell 0 of the strip is not a check state, so state 0 draws cell 1, state 1 draws cell 2
        // and state 2 draws cell 3.
        painter->drawPixmap(box.topLeft(),
                            CCheck3TreeCtrl::StateImage(CCheck3TreeCtrl::GetCheckState(item) + 1));
        // The base delegate draws the text in the space left after the box and gap, matching the
        // width added in sizeHint.
        opt.rect.setLeft(box.right() + 1 + kTextGap);
        QStyledItemDelegate::paint(painter, opt, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by 1 + 15 + 4 = 20 pixels for the box. The height is at least 18, so the
        // 15-pixel box fits with room to spare.
        return {size.width() + kStateImageLeft + kStateImageSize + kTextGap,
                std::max(size.height(), kStateImageSize + 3)};
    }
};

}  // namespace

// ---- model ----

Check3TreeModel::Check3TreeModel(QObject* parent) : QAbstractItemModel(parent) {}
Check3TreeModel::~Check3TreeModel() = default;

Check3TreeItem* Check3TreeModel::ItemOf(const QModelIndex& index) {
    // The internal pointer of every index this model creates is the item itself.
    return index.isValid() ? static_cast<Check3TreeItem*>(index.internalPointer()) : nullptr;
}

QModelIndex Check3TreeModel::IndexOf(const Check3TreeItem* item) const {
    // Null and the hidden root map to the invalid index, which Qt reads as the top level.
    if (!item || item == &root_) return {};
    // indexInParent is the row recorded by Append; only Clear removes items, so the recorded row
    // stays correct.
    return createIndex(item->indexInParent, 0, const_cast<Check3TreeItem*>(item));
}

QModelIndex Check3TreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Check3TreeItem* owner = parent.isValid() ? ItemOf(parent) : &root_;
    // Only column 0 exists, and a row outside the children gives an invalid index.
    if (column != 0 || row < 0 || size_t(row) >= owner->children.size()) return {};
    return createIndex(row, 0, owner->children[size_t(row)].get());
}

QModelIndex Check3TreeModel::parent(const QModelIndex& child) const {
    const Check3TreeItem* item = ItemOf(child);
    return item ? IndexOf(item->parent) : QModelIndex();
}

int Check3TreeModel::rowCount(const QModelIndex& parent) const {
    // In this single-column model, only items in column 0 have children.
    if (parent.column() > 0) return 0;
    const Check3TreeItem* owner = parent.isValid() ? ItemOf(parent) : &root_;
    return int(owner->children.size());
}

int Check3TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant Check3TreeModel::data(const QModelIndex& index, int role) const {
    const Check3TreeItem* item = ItemOf(index);
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return item->text;
    return {};
}

Check3TreeItem* Check3TreeModel::Append(Check3TreeItem* parent, const QString& text) {
    if (!parent) parent = &root_;
    const int row = int(parent->children.size());
    // beginInsertRows is called before the child is pushed, so attached views see one row inserted
    // at the end.
    beginInsertRows(IndexOf(parent), row, row);
    auto item = std::make_unique<Check3TreeItem>();
    item->text = text;
    item->parent = parent;
    item->indexInParent = row;
    Check3TreeItem* added = item.get();
    parent->children.push_back(std::move(item));
    // The index is built from all the children in order once there are 32 of them, then updated on
    // each later append. Below 32 children FindChild scans them one by one.
    if (!parent->index && parent->children.size() >= size_t(kIndexThreshold)) {
        parent->index = std::make_unique<QHash<QString, Check3TreeItem*>>();
        for (const auto& child : parent->children) AddToIndex(*parent->index, child.get());
    } else if (parent->index) {
        AddToIndex(*parent->index, added);
    }
    endInsertRows();
    return added;
}

Check3TreeItem* Check3TreeModel::FindChild(Check3TreeItem* parent, const QString& text) const {
    const Check3TreeItem* owner = parent ? parent : &root_;
    const QString key = CaseKey(text);
    // With an index, the lookup returns the first child of that key, because AddToIndex never
    // overwrites an entry.
    if (owner->index) return owner->index->value(key, nullptr);
    for (const auto& child : owner->children)
        if (CaseKey(child->text) == key) return child.get();
    return nullptr;
}

void Check3TreeModel::Clear() {
    beginResetModel();
    // Clearing the root's children frees the whole tree, so every item pointer handed out before
    // is invalid afterwards.
    root_.children.clear();
    root_.index.reset();
    endResetModel();
}

// ---- control ----

CCheck3TreeCtrl::CCheck3TreeCtrl(QWidget* parent) : QTreeView(parent), model_(new Check3TreeModel(this)) {
    // The model is parented to the view and is deleted with it.
    setModel(model_);
    setItemDelegate(new Check3Delegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setDragEnabled(false);
    setAcceptDrops(false);
    setMouseTracking(true);  // hot tracking
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
}

QPixmap CCheck3TreeCtrl::StateImage(int index) {
    // The four cells are cut once, on the first call, from a horizontal strip of 15-pixel squares;
    // cell i starts at x = 15 * i.
    static const std::array<QPixmap, 4> cells = [] {
        std::array<QPixmap, 4> out;
        const QPixmap strip(QStringLiteral(":/bitmap/167"));
        for (int i = 0; i < 4; ++i) {
            QPixmap cell = strip.copy(i * kStateImageSize, 0, kStateImageSize, kStateImageSize);
            cell.setMask(cell.createMaskFromColor(Qt::black));  // black is the mask colour
            out[size_t(i)] = cell;
        }
        return out;
    }();
    // An index outside 0..3 gives a null pixmap, which draws nothing.
    return index >= 0 && index < 4 ? cells[size_t(index)] : QPixmap();
}

Check3TreeItem* CCheck3TreeCtrl::InsertItem(Check3TreeItem* parent, const QString& text, void* itemData) {
    Check3TreeItem* item = model_->Append(parent, text);
    item->data = itemData;
    return item;
}

Check3TreeItem* CCheck3TreeCtrl::FindChild(Check3TreeItem* parent, const QString& text) const {
    return model_->FindChild(parent, text);
}

Check3TreeItem* CCheck3TreeCtrl::FirstTopLevel() const {
    Check3TreeItem* root = model_->Root();
    return root->children.empty() ? nullptr : root->children.front().get();
}

void CCheck3TreeCtrl::DeleteAllItems() {
    // The pending press is dropped before the items it may point to are freed.
    pressedItem_ = nullptr;
    model_->Clear();
}

int CCheck3TreeCtrl::GetCheckState(const Check3TreeItem* item) {
    if (!item) return 0;
    // Any stored value outside 0..2 reads as 2, partly checked.
    return item->state >= 0 && item->state <= 2 ? item->state : 2;
}

void CCheck3TreeCtrl::SetCheckState(Check3TreeItem* item, int state) {
    if (!item) return;
    item->state = state >= 0 && state <= 2 ? state : 2;
    viewport()->update();
}

void CCheck3TreeCtrl::SetSubtreeState(Check3TreeItem* item, int state) {
    if (!item) return;
    const int value = state >= 0 && state <= 2 ? state : 2;
    // Uses an explicit stack rather than recursion, so deep trees do not exhaust the call stack.
    std::vector<Check3TreeItem*> stack{item};
    while (!stack.empty()) {
        Check3TreeItem* current = stack.back();
        stack.pop_back();
        current->state = value;
        for (auto& child : current->children) stack.push_back(child.get());
    }
    viewport()->update();
}

void CCheck3TreeCtrl::RecomputeAncestors(Check3TreeItem* item, int state) {
    if (!item) return;
    int s = state;
    Check3TreeItem* current = item;
    Check3TreeItem* root = model_->Root();
    // Walks up to, but not including, the hidden root, and once s becomes 2 every higher ancestor
    // gets 2 without a sibling check. For example, checking a leaf whose siblings are all checked
    // gives its parent 1; if one sibling is 0, the parent and every ancestor above it get 2.
    while (current->parent && current->parent != root) {
        Check3TreeItem* ancestor = current->parent;
        if (s != 2) {
            for (const auto& sibling : ancestor->children) {
                if (sibling.get() != current && GetCheckState(sibling.get()) != s) {
                    s = 2;
                    break;
                }
            }
        }
        ancestor->state = s;
        current = ancestor;
    }
    viewport()->update();
}

Check3TreeItem* CCheck3TreeCtrl::SelectedItem() const { return Check3TreeModel::ItemOf(currentIndex()); }

void CCheck3TreeCtrl::SetDropHighlight(Check3TreeItem* item) {
    const QModelIndex index = model_->IndexOf(item);
    setCurrentIndex(index);
    if (index.isValid()) scrollTo(index);
}

void CCheck3TreeCtrl::ExpandItem(Check3TreeItem* item) {
    const QModelIndex index = model_->IndexOf(item);
    if (index.isValid()) expand(index);
}

QRect CCheck3TreeCtrl::StateImageRect(Check3TreeItem* item) const {
    const QRect rect = visualRect(model_->IndexOf(item));
    if (!rect.isValid()) return {};
    return {rect.left() + kStateImageLeft, rect.top() + (rect.height() - kStateImageSize) / 2,
            kStateImageSize, kStateImageSize};
}

void CCheck3TreeCtrl::mousePressEvent(QMouseEvent* event) {
    // Each press first forgets the previous one, so a release without its own press does nothing.
    pressedItem_ = nullptr;
    pressedOnState_ = false;
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        const QRect rect = visualRect(index);
        // Left of the item's rectangle lie the indentation and the expand button.
        if (index.isValid() && point.x() >= rect.left()) {
            pressedItem_ = Check3TreeModel::ItemOf(index);
            // The hit area is one pixel larger on each side than the drawn 15-pixel image.
            pressedOnState_ = StateImageRect(pressedItem_).adjusted(-1, -1, 1, 1).contains(point);
            if (pressedOnState_) {
                event->accept();  // a click on the box changes no selection
                return;
            }
        }
    }
    QTreeView::mousePressEvent(event);
}

void CCheck3TreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    Check3TreeItem* item = pressedItem_;
    const bool onState = pressedOnState_;
    pressedItem_ = nullptr;
    pressedOnState_ = false;
    // A release that began on the box is not passed to the base view, because its press was not
    // passed either.
    if (!onState) QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !item) return;
    // The action happens only when the release lands on the item that was pressed; dragging off
    // the item cancels it.
    if (Check3TreeModel::ItemOf(indexAt(event->position().toPoint())) != item) return;
    if (onState) {
        event->accept();
        ToggleCheck(item);
    } else {
        // A click on the text makes the item current and scrolls to it before itemSelected is
        // emitted.
        SetDropHighlight(item);
        emit itemSelected(item);
    }
}

void CCheck3TreeCtrl::ToggleCheck(Check3TreeItem* item) {
    if (!item) return;
    // Both 1 and 2 toggle to 0, so only an unchecked item becomes checked.
    const int state = GetCheckState(item) == 0 ? 1 : 0;
    SetSubtreeState(item, state);
    // The subtree is set first, then the ancestors, because RecomputeAncestors reads the siblings'
    // current states.
    RecomputeAncestors(item, state);
    emit checkChanged(item, state);
}

void CCheck3TreeCtrl::keyPressEvent(QKeyEvent* event) {
    // The keyboard's click: Space on the box of the current item, Enter on its text.
    Check3TreeItem* item = currentIndex().isValid() ? Check3TreeModel::ItemOf(currentIndex()) : nullptr;
    // Only unmodified Space and Enter are handled here; every other key, including navigation,
    // goes to QTreeView.
    if (item && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Space) {
            ToggleCheck(item);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            SetDropHighlight(item);
            emit itemSelected(item);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}
