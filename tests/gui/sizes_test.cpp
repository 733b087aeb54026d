// The original's pixel sizes scale with the font actually used, so texts stay whole with a
// larger desktop font: the drive grid's columns at several point sizes, the file list's
// date and chance columns at its own font.
#include <QApplication>
#include <QHeaderView>
#include <gtest/gtest.h>

#include "controls/dialog_units.h"
#include "presentation/my_list_ctrl.h"
#include "presentation/my_super_grid.h"

namespace {

TEST(Sizes, DriveGridColumnsHoldTheirTextsAtEveryFontSize) {
    const QFont saved = QApplication::font();
    for (int points : {8, 9, 11, 14}) {
        QFont font = saved;
        font.setPointSize(points);
        QApplication::setFont(font);
        CMySuperGrid grid;
        const QFontMetrics metrics(grid.font());
        EXPECT_GE(grid.columnWidth(1), metrics.horizontalAdvance(QStringLiteral("FAT32")) + 8) << points;
        EXPECT_GE(grid.columnWidth(2),
                  metrics.horizontalAdvance(QStringLiteral("Free Capacity 931.51 GB")) + 8)
            << points;
        EXPECT_GE(grid.columnWidth(1), 100) << points;  // never below the original's
    }
    QApplication::setFont(saved);
    EXPECT_EQ(FontScale(QFont(QStringLiteral("Arial"), 1)), 1.0);
}

TEST(Sizes, FileListColumnsHoldDatesAndChances) {
    CMyListCtrl list;
    const QFontMetrics metrics(list.font());
    const int indent = 5;  // the delegate's text indent
    EXPECT_GE(list.horizontalHeader()->sectionSize(FileListModel::kCreated),
              metrics.horizontalAdvance(QStringLiteral("28:12:2024 23:58")) + indent);
    EXPECT_GE(list.horizontalHeader()->sectionSize(FileListModel::kModified),
              metrics.horizontalAdvance(QStringLiteral("28:12:2024 23:58")) + indent);
    EXPECT_GE(list.horizontalHeader()->sectionSize(FileListModel::kChance),
              metrics.horizontalAdvance(QStringLiteral("Excellent")) + indent);
    EXPECT_GE(list.verticalHeader()->defaultSectionSize(), metrics.height());
}

}  // namespace
