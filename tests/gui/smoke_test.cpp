// The widget test binary starts on the offscreen platform.
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

TEST(DesktopSmoke, OffscreenWidgetCanBeShown) {
    QWidget widget;
    widget.resize(100, 50);
    widget.show();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(QApplication::platformName(), "offscreen");
}
