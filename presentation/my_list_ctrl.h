// CMyListCtrl: the deleted-file list. A virtual table over FileListModel: the view keeps
// only the row count and asks for the texts of the rows it paints. Owns the row array
// (through its model), the checked count, the per-column sort directions and the check-box
// click zone of column 0.
#pragma once

#include <QTableView>
#include <array>

#include "presentation/file_list_model.h"

class ListRowDelegate;

class CMyListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    FileListModel* Model() const { return model_; }
    const std::vector<FileListItem>& Rows() const { return model_->Rows(); }
    int RowCount() const { return int(model_->Rows().size()); }
    int CheckedCount() const { return model_->CheckedCount(); }

    void SetItemChecked(int row, int value) { model_->SetItemChecked(row, value); }
    bool SortByCode(int code) { return model_->SortByCode(code); }
    // A click on the header of column 1..6: ascending first, then that column alternates.
    void SortColumn(int column);
    // sortState of column 1..6: 0 never sorted, 1 ascending, 2 descending.
    int SortState(int column) const;
    void ResetSortState() { sortState_.fill(0); }

    void FilterByName(const QString& text, bool matchCase, bool matchWord) {
        model_->FilterByName(text, matchCase, matchWord);
    }
    void FilterByType(int category) { model_->FilterByType(category); }
    void FilterByDate(int kind, int64_t from, int64_t to) { model_->FilterByDate(kind, from, to); }

    int HeaderImage() const { return model_->HeaderImageIndex(); }
    void SetHeaderImage(int image) { model_->SetHeaderImage(image); }

    // The zone of a row in which a press toggles its check mark (viewport coordinates).
    QRect CheckZone(int row) const;

signals:
    // A row's check mark changed (the list's item-changed notification).
    void itemChanged(int row);
    // A click on a column header.
    void headerClicked(int column);
    // Enter or a double click on row `row`: open it (the preview).
    void openRequested(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Space toggles the check marks of the selected rows (all checked when any was clear),
    // Enter opens the current row; Ctrl+A selects every row.
    void keyPressEvent(QKeyEvent* event) override;

private:
    FileListModel* model_;
    ListRowDelegate* delegate_;
    std::array<int, 6> sortState_{};
};
