#include "presentation/my_list_ctrl.h"

#include <QHeaderView>
#include <QMouseEvent>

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
  setMouseTracking(true);  // info tips
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView* header = horizontalHeader();
  header->setMinimumSectionSize(0);
  header->setHighlightSections(false);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int column = 0; column < FileListModel::kColumnCount; ++column)
    header->resizeSection(column, kColumnWidths[column]);
  // The check column keeps its width; every other column, the hidden one too, can be dragged.
  header->setSectionResizeMode(FileListModel::kCheck, QHeaderView::Fixed);
  connect(header, &QHeaderView::sectionClicked, this, &CMyListCtrl::headerClicked);
  connect(model_, &FileListModel::rowCheckChanged, this, &CMyListCtrl::itemChanged);
}

int CMyListCtrl::SortState(int column) const {
  return column >= 1 && column <= 6 ? sortState_[size_t(column - 1)] : 0;
}

void CMyListCtrl::SortColumn(int column) {
  if (column < 1 || column > 6) return;
  int& state = sortState_[size_t(column - 1)];
  const int direction = state == 1 ? 2 : 1;
  state = direction;
  model_->SortByCode(filelist::SortCodeForColumn(column, direction));
}

QRect CMyListCtrl::CheckZone(int row) const {
  const QRect first = visualRect(model_->index(row, FileListModel::kCheck));
  if (!first.isValid()) return {};
  return QRect(QPoint(first.left() + 2, first.top() + 2), QPoint(first.left() + kCheckZoneWidth - 4, first.bottom() - 2));
}

void CMyListCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (index.isValid() && CheckZone(index.row()).contains(point)) model_->ToggleChecked(index.row());
    viewport()->update();
  }
  QTableView::mousePressEvent(event);
}
