/*
 * Sets up the deleted-file table over its own FileListModel and ListRowDelegate, and turns mouse
 * and key input into model changes. A press inside a row's check zone toggles that row, a double
 * click outside the zone or Enter emits openRequested, and Space sets every selected row's mark at
 * once. Header clicks only go out as headerClicked; SortColumn keeps one direction per sortable
 * column 1..6 and hands the model the matching sort code.
 */
#include "presentation/my_list_ctrl.h"

#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>

#include "controls/dialog_units.h"
#include "presentation/list_row_delegate.h"

namespace {
constexpr int kCheckZoneWidth = 21;
constexpr int kRowHeight = 20;
constexpr int kColumnWidths[] = {30, 100, 150, 100, 100, 0, 200};
}  // namespace

CMyListCtrl::CMyListCtrl(QWidget* parent)
    : QTableView(parent), model_(new FileListModel(this)), delegate_(new ListRowDelegate(model_, this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    QFont listFont = font();
    listFont.setPixelSize(16);
    listFont.setWeight(QFont::Thin);
    setFont(listFont);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);  // Tab goes on to the page's buttons
    setMouseTracking(true);      // info tips
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A row is at least 20 pixels high, or the font's height plus 2 when that is taller, so the
    // 16-pixel font is not clipped.
    verticalHeader()->setDefaultSectionSize(std::max(kRowHeight, QFontMetrics(listFont).height() + 2));
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(0);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The original's widths scaled for the list's font; the check column holds a fixed image.
    // Date columns hold a whole date whatever the font.
    const int dateWidth = QFontMetrics(listFont).horizontalAdvance(QStringLiteral("00:00:0000 00:00")) + 12;
    for (int column = 0; column < FileListModel::kColumnCount; ++column) {
        int width = column == FileListModel::kCheck ? kColumnWidths[column]
                                                    : ScaledPixels(listFont, kColumnWidths[column]);
        if (column == FileListModel::kCreated || column == FileListModel::kModified)
            width = std::max(width, dateWidth);
        header->resizeSection(column, width);
    }
    // The check column keeps its width; every other column, the hidden one too, can be dragged.
    header->setSectionResizeMode(FileListModel::kCheck, QHeaderView::Fixed);
    connect(header, &QHeaderView::sectionClicked, this, &CMyListCtrl::headerClicked);
    connect(model_, &FileListModel::rowCheckChanged, this, &CMyListCtrl::itemChanged);
}

int CMyListCtrl::SortState(int column) const {
    // Columns outside 1..6, the check column included, always report 0.
    return column >= 1 && column <= 6 ? sortState_[size_t(column - 1)] : 0;
}

void CMyListCtrl::SortColumn(int column) {
    if (column < 1 || column > 6) return;
    int& state = sortState_[size_t(column - 1)];
    // Only an ascending column turns descending; never sorted (0) and descending (2) both go to
    // ascending, so the first click sorts up. The other columns keep their states.
    const int direction = state == 1 ? 2 : 1;
    state = direction;
    model_->SortByCode(filelist::SortCodeForColumn(column, direction));
}

QRect CMyListCtrl::CheckZone(int row) const {
    const QRect first = visualRect(model_->index(row, FileListModel::kCheck));
    if (!first.isValid()) return {};
    // The zone lies inside column 0, inset 2 pixels from the cell's top, bottom and left, and ends
    // 4 pixels short of 21: a cell starting at x 0 gives x 2..17.
    return QRect(QPoint(first.left() + 2, first.top() + 2),
                 QPoint(first.left() + kCheckZoneWidth - 4, first.bottom() - 2));
}

void CMyListCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        if (index.isValid() && CheckZone(index.row()).contains(point)) model_->ToggleChecked(index.row());
        // The viewport repaints on every left press, toggled or not, so a new check image shows at
        // once.
        viewport()->update();
    }
    // The base class still handles the press, so a click on a check box also selects its row.
    QTableView::mousePressEvent(event);
}

void CMyListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on the check zone goes to the base class, so two quick toggles do not open
    // the row.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        !CheckZone(index.row()).contains(event->position().toPoint())) {
        emit openRequested(index.row());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void CMyListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Space) {
        std::vector<int> rows;
        if (selectionModel())
            for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        bool anyClear = false;
        // anyClear picks the target: if any selected row is unchecked, all become 1, otherwise all
        // become 0. For example, marks 1,0,1 become 1,1,1 and marks 1,1 become 0,0.
        for (int row : rows) anyClear = anyClear || Rows()[size_t(row)].checked == 0;
        // Only rows whose mark differs from the target are set; rows already there are left alone.
        for (int row : rows)
            if (Rows()[size_t(row)].checked != (anyClear ? 1 : 0)) SetItemChecked(row, anyClear ? 1 : 0);
        viewport()->update();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit openRequested(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
