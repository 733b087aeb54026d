// CSuperGridCtrl: the tree grid behind the drive grid. A report-style list whose rows are
// kept in a tree: every row is a CTreeItem node holding its CItemInfo data; root rows are
// always shown, a child's row exists only while its parent is expanded. The control draws
// every row itself: alternating backgrounds, an icon indented by the node's depth, the
// connector lines and plus/minus boxes of nodes with children, an optional check image and
// the column texts (cut with "..." when too wide). Plus/minus box clicks, double clicks and
// the numeric-keypad keys + - * expand and collapse; Delete removes a row with its
// subtree; a row may be dragged onto another row to become its last child. Each of these
// steps asks a virtual operation first, so a specialisation decides what is allowed.
//
// The visible rows live in a flat table model (one model row per shown node) under a
// QTreeView that provides the header, scrolling and selection.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QStringList>
#include <QTreeView>
#include <QVariant>
#include <memory>
#include <vector>

// The data of one row.
class CItemInfo {
public:
    QString text;                      // column 0
    QStringList subItems;              // columns 1, 2, 3 ...
    int image = -1;                    // index into the image list; -1: chosen by the tree state
    int check = 0;                     // 0/1 check mark
    QColor color;                      // fill of the label area; invalid: none
    QMap<int, int> controlTypes;       // column -> in-place control kind (none used here)
    QMap<int, QColor> cellColors;      // column -> cell fill
    QMap<int, QStringList> listTexts;  // column -> texts of an in-place list
    QVariant data;                     // what the owner of the grid keeps with the row

    QString ColumnText(int column) const;
};

// One node of the tree.
class CTreeItem {
public:
    std::unique_ptr<CItemInfo> info;
    CTreeItem* parent = nullptr;                       // null for a root row
    std::vector<std::unique_ptr<CTreeItem>> children;  // in insertion order
    bool collapsed = false;                            // children hidden
    int indent = 1;                                    // 1 for a root row, parent's + 1 below
    int row = -1;                                      // row index in the control; -1 while hidden

    bool HasChildren() const { return !children.empty(); }
    // True when `node` is this node or lies below it.
    bool Contains(const CTreeItem* node) const;
};

// The shown rows as a table for the view.
class SuperGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SuperGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    CTreeItem* Node(int row) const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void InsertRows(int at, const std::vector<CTreeItem*>& nodes);
    void RemoveRows(int at, int count);
    void RemoveAll();
    void ChangedRow(int row);
    void InsertColumn(int column, const QString& header);
    void SetRowHeight(int height) { rowHeight_ = height; }

private:
    void Renumber(int from);

    std::vector<CTreeItem*> rows_;
    QStringList headers_;
    int rowHeight_ = 32;
};

class CSuperGridCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CSuperGridCtrl(QWidget* parent = nullptr);
    ~CSuperGridCtrl() override;

    // ---- set-up ----
    // The icons (all of one size, which is also the indent step and the icon box).
    void SetImageList(std::vector<QPixmap> icons);
    QSize IconSize() const { return iconSize_; }
    const std::vector<QPixmap>& ImageList() const { return icons_; }
    // Check boxes and grid lines (the list's extended styles).
    void SetExtendedStyle(bool checkBoxes, bool gridLines);
    bool HasCheckBoxes() const { return checkBoxes_; }
    // Inserts a column (left-aligned) at `column`.
    void InsertColumn(int column, const QString& header, int width);
    int ColumnCount() const;

    // ---- rows ----
    // Appends a root row at the end of the control with indent 1.
    CTreeItem* InsertRootItem(std::unique_ptr<CItemInfo> info);
    // Appends a child to `parent`'s children. With `show` false only marks the parent
    // collapsed; with true (and the parent shown and expanded) inserts the row below the
    // parent's visible rows.
    CTreeItem* InsertItem(CTreeItem* parent, std::unique_ptr<CItemInfo> info, bool show = false);
    // Removes `node` with its subtree from the control and the tree.
    void DeleteItem(CTreeItem* node);
    void DeleteAll();

    int GetItemCount() const;  // shown rows
    CTreeItem* GetTreeItem(int row) const;
    int RootCount() const { return static_cast<int>(roots_.size()); }
    CTreeItem* GetRootItem(int index) const;
    QString GetItemText(int row, int column) const;
    // The selected row, or -1.
    int GetSelectedItem() const;
    void SelectItem(int row);

    // ---- expanding and collapsing (no questions asked) ----
    void Expand(CTreeItem* node);
    void Collapse(CTreeItem* node);
    // Expands the node and everything below it.
    void ExpandAll(CTreeItem* node);
    // Expands a collapsed node or collapses an expanded one, asking the operations 7-10.
    void ToggleNode(CTreeItem* node);

    // Moves `dragged` with its subtree below `target` as its last child (shown when the
    // target is shown and expanded). Refused (false) for a root row, for the row's own
    // parent and for a target inside the dragged subtree.
    bool MoveItem(CTreeItem* dragged, CTreeItem* target);

    // ---- geometry, in viewport coordinates (for tests and drawing) ----
    QRect RowRect(int row) const;
    QRect IconRect(int row) const;
    // The plus/minus box of a node with children; empty for other rows.
    QRect PlusMinusRect(int row) const;
    // The check image, when the control has check boxes.
    QRect CheckRect(int row) const;
    int LabelLeft(int row) const;  // left edge of the label area

    // Changes whenever rows are removed, so a caller can tell that a row it read may be gone.
    quint64 RemovalCount() const { return removals_; }

    bool IsDragging() const { return dragging_; }
    int DropTarget() const { return dropTarget_; }

signals:
    void checkChanged(int row, int check);

protected:
    // ---- the virtual operations, in slot order ----
    virtual std::unique_ptr<CItemInfo> CopyData(const CItemInfo& info);                   // 1
    virtual int GetIcon(const CTreeItem* node) const;                                     // 2
    virtual QColor GetCellRGB() const;                                                    // 3
    virtual void OnUpdateListViewItem(CTreeItem* node, int column, const QString& text);  // 4
    virtual void OnControlLButtonDown(int row, int column);                               // 5
    virtual QPixmap CreateDragImageEx(int row);                                           // 6
    virtual bool OnItemExpanding(CTreeItem* node);                                        // 7
    virtual bool OnItemExpanded(CTreeItem* node);                                         // 8
    virtual bool OnCollapsing(CTreeItem* node);                                           // 9
    virtual bool OnItemCollapsed(CTreeItem* node);                                        // 10
    virtual bool OnDeleteItem(CTreeItem* node);                                           // 11
    virtual bool OnVkMultiply(CTreeItem* node);                                           // 12
    virtual bool OnVkSubtract(CTreeItem* node);                                           // 13
    virtual bool OnVkAdd(CTreeItem* node);                                                // 14
    virtual void OnVKReturn(int row, int column);                                         // 15
    virtual bool OnItemLButtonDown(int row);                                              // 16
    // A double click outside a plus/minus box; the base toggles the row.
    virtual void OnRowDoubleClicked(int row);

    // ---- QTreeView ----
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int RowAt(const QPoint& viewportPoint) const;
    int RowHeight() const;
    void UpdateRowHeight();
    // Rows to insert for the shown children of `node` (for the expanded ones recursively).
    void CollectShown(CTreeItem* node, std::vector<CTreeItem*>& out) const;
    int SubtreeRowCount(const CTreeItem* node) const;  // shown rows below the node
    void HideSubtreeRows(CTreeItem* node);
    void ClearRows(CTreeItem* node);  // row = -1 for the node and its subtree
    void ToggleCheck(int row);
    void EndDrag();

    SuperGridModel* model_;
    std::vector<std::unique_ptr<CTreeItem>> roots_;
    std::vector<QPixmap> icons_;
    QSize iconSize_{32, 32};
    bool checkBoxes_ = false;
    bool gridLines_ = false;
    QPixmap checkImages_[2];
    quint64 removals_ = 0;

    // Drag state.
    int pressedRow_ = -1;
    QPoint pressPoint_;
    bool leftDown_ = false;
    bool dragging_ = false;
    int dropTarget_ = -1;
    QPoint dragPoint_;
    QPixmap dragImage_;
};
