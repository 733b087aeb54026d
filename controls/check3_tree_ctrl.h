// CCheck3TreeCtrl: a folder tree whose items carry three-state check boxes drawn from the
// state images of bitmap 167 (1 empty box, 2 ticked, 3 partly filled). The check rules are
// its own: a click on an item's box sets the opposite state on the item and its whole
// subtree, then recomputes the ancestors (an ancestor is partly checked as soon as one
// item on the way up differs from its siblings). A click elsewhere on an item selects it.
// Items are only ever appended (or all cleared), so an item pointer stays valid until
// DeleteAllItems.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QPixmap>
#include <QTreeView>
#include <memory>
#include <vector>

class Check3TreeItem {
public:
    QString text;
    Check3TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<Check3TreeItem>> children;
    int indexInParent = 0;
    int state = 0;         // CheckState: 0 unchecked, 1 checked, 2 partly checked
    void* data = nullptr;  // item data (the results view keeps a result node here)

    // Children by case-blind text, built once a folder has many children.
    std::unique_ptr<QHash<QString, Check3TreeItem*>> index;
};

class Check3TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit Check3TreeModel(QObject* parent = nullptr);
    ~Check3TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QModelIndex IndexOf(const Check3TreeItem* item) const;
    static Check3TreeItem* ItemOf(const QModelIndex& index);

    Check3TreeItem* Root() { return &root_; }
    Check3TreeItem* Append(Check3TreeItem* parent, const QString& text);
    // The first child of `parent` (null: the top level) whose text equals `text` without
    // regard to letter case.
    Check3TreeItem* FindChild(Check3TreeItem* parent, const QString& text) const;
    void Clear();

private:
    Check3TreeItem root_;
};

class CCheck3TreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CCheck3TreeCtrl(QWidget* parent = nullptr);

    // Cell `index` (0..3) of bitmap 167: the state images, also used by the list header.
    static QPixmap StateImage(int index);

    Check3TreeModel* TreeModel() const { return model_; }

    // Inserts an item after the existing children of `parent` (null: top level).
    Check3TreeItem* InsertItem(Check3TreeItem* parent, const QString& text, void* itemData = nullptr);
    Check3TreeItem* FindChild(Check3TreeItem* parent, const QString& text) const;
    Check3TreeItem* FirstTopLevel() const;
    void DeleteAllItems();

    static int GetCheckState(const Check3TreeItem* item);
    // Values outside 0..2 write 2.
    void SetCheckState(Check3TreeItem* item, int state);
    // The state on the item and every item below it.
    void SetSubtreeState(Check3TreeItem* item, int state);
    // Gives the ancestors of `item` the states that follow from `state` set on it.
    void RecomputeAncestors(Check3TreeItem* item, int state);

    // Every item without children in the subtree of `item` (the item itself when it has
    // none), depth first in tree order.
    template <typename Visit>
    static bool ForEachLeaf(Check3TreeItem* item, Visit visit);

    // The item made current by a click (the drop-highlighted item); null when none.
    Check3TreeItem* SelectedItem() const;
    void SetDropHighlight(Check3TreeItem* item);
    void ExpandItem(Check3TreeItem* item);

    // The rectangle of an item's state image in viewport coordinates.
    QRect StateImageRect(Check3TreeItem* item) const;
    // What a click on the item's box does: checked when it was clear, else clear, for the
    // item and everything below it; then checkChanged.
    void ToggleCheck(Check3TreeItem* item);

signals:
    // A click on an item's box (or Space on the current item) changed it
    // (UM_TREE_CHECK_CHANGED); the tree has updated itself.
    void checkChanged(Check3TreeItem* item, int state);
    // A click on an item elsewhere than its box, or Enter on the current item
    // (UM_TREE_ITEM_SELECTED).
    void itemSelected(Check3TreeItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Check3TreeModel* model_;
    Check3TreeItem* pressedItem_ = nullptr;
    bool pressedOnState_ = false;
};

template <typename Visit>
bool CCheck3TreeCtrl::ForEachLeaf(Check3TreeItem* item, Visit visit) {
    if (!item) return true;
    // Iterative, so deep folder chains cannot exhaust the stack.
    std::vector<std::pair<Check3TreeItem*, size_t>> stack{{item, 0}};
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (current->children.empty()) {
            stack.pop_back();
            if (!visit(current)) return false;
            continue;
        }
        if (next == current->children.size()) {
            stack.pop_back();
            continue;
        }
        Check3TreeItem* child = current->children[next++].get();
        stack.push_back({child, 0});
    }
    return true;
}
