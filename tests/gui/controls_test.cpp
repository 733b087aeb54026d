// The reusable controls: the artwork by resource number, the image button (CGdipButton)
// and the tab page host (CTabCtrlSSL).
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/gdip_button.h"
#include "controls/resource_image.h"
#include "controls/tab_ctrl_ssl.h"

namespace {

// One picture the program loads by kind and resource number, paired with the colour it is drawn on
// in the program so that the contact sheet shows it as it is seen.
struct Artwork {
    ResourceKind kind;
    int number;
    QColor background;  // what it is drawn on in the program
};

// The two blues are the stripe colours of the contact sheet besides white; nothing in these tests
// compares a picture's pixels against them.
const QColor kWindowBlue(0, 159, 203);
const QColor kPageBlue(209, 224, 241);

// Every entry must load and pass the checks in EveryNumberedImageIsThere, so a picture is covered
// only once its kind and number are listed here; the order only decides the order of rows on the
// sheet.
const Artwork kArtwork[] = {
    {ResourceKind::Icon, 128, kWindowBlue},   {ResourceKind::Bitmap, 147, kWindowBlue},
    {ResourceKind::Bitmap, 148, kWindowBlue}, {ResourceKind::Bitmap, 149, kWindowBlue},
    {ResourceKind::Bitmap, 150, kWindowBlue}, {ResourceKind::Bitmap, 151, kWindowBlue},
    {ResourceKind::Bitmap, 152, kWindowBlue}, {ResourceKind::Bitmap, 153, kWindowBlue},
    {ResourceKind::Bitmap, 154, kWindowBlue}, {ResourceKind::Bitmap, 173, kWindowBlue},
    {ResourceKind::Png, 159, kWindowBlue},    {ResourceKind::Png, 176, kWindowBlue},
    {ResourceKind::Png, 160, kWindowBlue},    {ResourceKind::Png, 161, kWindowBlue},
    {ResourceKind::Png, 162, kWindowBlue},    {ResourceKind::Png, 163, kWindowBlue},
    {ResourceKind::Png, 180, kPageBlue},      {ResourceKind::Png, 181, kPageBlue},
    {ResourceKind::Png, 193, kPageBlue},      {ResourceKind::Png, 196, kPageBlue},
    {ResourceKind::Png, 214, kPageBlue},      {ResourceKind::Png, 184, kPageBlue},
    {ResourceKind::Png, 191, kPageBlue},      {ResourceKind::Png, 197, kPageBlue},
    {ResourceKind::Png, 179, Qt::white},      {ResourceKind::Png, 189, Qt::white},
    {ResourceKind::Png, 190, Qt::white},
};

// For each table entry the picture must load, be at least 16 by 16 pixels and have at least one
// pixel whose alpha is above zero; a wholly transparent picture fails even though it loads.
TEST(Artwork, EveryNumberedImageIsThere) {
    // A contact sheet of every picture on its background, for a person to look at.
    QImage sheet(360, 1200, QImage::Format_RGB32);
    // Gray shows wherever no stripe is drawn; the sheet is cut to the height used once all rows
    // are painted.
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    int y = 4;
    for (const Artwork& art : kArtwork) {
        // The trace names the resource path, so a failing expectation tells which picture it was.
        SCOPED_TRACE(ResourceImagePath(art.kind, art.number).toStdString());
        const QPixmap image = ResourceImage(art.kind, art.number);
        // ASSERT rather than EXPECT: with a null pixmap the size and pixel checks below would only
        // add noise, so the test stops at the first missing picture.
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 16);
        EXPECT_GE(image.height(), 16);
        // Something is drawn: not every pixel transparent.
        const QImage pixels = image.toImage();
        // The scan stops at the first pixel with any alpha, so only a wholly transparent picture
        // is read to its last pixel.
        bool drawn = false;
        for (int py = 0; py < pixels.height() && !drawn; ++py)
            for (int px = 0; px < pixels.width() && !drawn; ++px)
                drawn = pixels.pixelColor(px, py).alpha() > 0;
        EXPECT_TRUE(drawn);
        // Each stripe starts 2 px above the picture and ends 2 px below it, while the next row
        // starts height + 6 below; for a 16 px picture the stripe covers y-2 to y+18 and the next
        // one begins at y+20, leaving a 2 px gray line between rows.
        painter.fillRect(QRect(0, y - 2, sheet.width(), image.height() + 4), art.background);
        painter.setPen(Qt::black);
        // The number's baseline sits 4 px below the picture's middle, which puts the text roughly
        // level with the picture's centre.
        painter.drawText(4, y + image.height() / 2 + 4, QString::number(art.number));
        painter.drawPixmap(40, y, image);
        y += image.height() + 6;
    }
    painter.end();
    // The sheet is only saved to the temporary folder for a person to look at; nothing reads it
    // back.
    sheet.copy(0, 0, sheet.width(), y).save(QDir::temp().filePath(QStringLiteral("artwork.png")));
    // Asked at a size, a picture comes at that size.
    EXPECT_EQ(ResourceImage(ResourceKind::Png, 179, QSize(32, 32)).size(), QSize(32, 32));
    // An icon asked at a size comes at that size too, and an unknown number gives a null pixmap
    // rather than failing the call.
    EXPECT_EQ(ResourceImage(ResourceKind::Icon, 128, QSize(16, 16)).size(), QSize(16, 16));
    EXPECT_TRUE(ResourceImage(ResourceKind::Png, 99999).isNull());
}

// The button is a toggle once it has an alternate image: each click swaps between the standard and
// the alternate picture, and it still emits clicked every time.
TEST(GdipButton, ImageToolTipAndToggle) {
    CGdipButton button;
    // A number with no picture makes LoadStdImage return false.
    EXPECT_FALSE(button.LoadStdImage(99999));
    ASSERT_TRUE(button.LoadStdImage(181));
    ASSERT_TRUE(button.LoadAltImage(193));
    button.SetToolTipText(QStringLiteral("pause"));
    EXPECT_EQ(button.toolTip(), "pause");
    // The size hint is the standard picture's own size, so resizing to the hint shows the picture
    // unscaled.
    EXPECT_EQ(button.sizeHint(), ResourceImage(ResourceKind::Png, 181).size());
    button.resize(button.sizeHint());
    // Shown so that QTest's simulated clicks reach the widget.
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // Every click alternates the images.
    for (bool alt : {true, false, true}) {
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(button.IsAltShown(), alt);
    }
    EXPECT_EQ(clicks.count(), 3);
    // SetAltShown sets the state directly, without a click and without a clicked signal.
    button.SetAltShown(false);
    EXPECT_FALSE(button.IsAltShown());
    // Disabled, a click does nothing.
    button.setEnabled(false);
    // While disabled, a click neither emits clicked (the count stays 3) nor changes the image, and
    // the button can still be painted.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_FALSE(button.grab().isNull());
}

TEST(GdipButton, TitleBarBitmapsAndPlainButtons) {
    CGdipButton close;
    // The title-bar form takes two bitmap numbers; a pair where either number has no picture makes
    // LoadBitmaps return false.
    ASSERT_TRUE(close.LoadBitmaps(148, 147));
    EXPECT_FALSE(close.LoadBitmaps(148, 99999));
    close.resize(close.sizeHint());
    QSignalSpy clicks(&close, &QAbstractButton::clicked);
    QTest::mouseClick(&close, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(close.isCheckable());  // only an alternate image makes a toggle button
    EXPECT_FALSE(close.IsAltShown());
}

// Pages are placed in the area below the tab bar and resized with the control; only the active
// page is visible, and switching through the tab bar both shows the new page and emits
// pageActivated once.
TEST(TabCtrlSSL, PagesFillTheDisplayAreaAndOneShows) {
    CTabCtrlSSL tabs;
    tabs.resize(600, 400);
    auto* first = new QWidget;
    auto* second = new QWidget;
    // AddSSLPage returns the new page's index, counting from 0 in the order of adding.
    EXPECT_EQ(tabs.AddSSLPage(QStringLiteral("PATH"), first), 0);
    EXPECT_EQ(tabs.AddSSLPage(QStringLiteral("MORE"), second), 1);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(tabs.GetSSLActivePage(), 0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // Pages sit 1 px in from the left, right and bottom edges and start at y = 25 below the tabs:
    // 600 - 2 = 598 wide and 400 - 25 - 1 = 374 high.
    EXPECT_EQ(first->geometry(), QRect(1, 25, 598, 374));
    // After a resize to 700 by 500 every page is resized, the hidden one as well: 698 by 474.
    tabs.resize(700, 500);
    EXPECT_EQ(first->geometry(), QRect(1, 25, 698, 474));
    EXPECT_EQ(second->geometry(), QRect(1, 25, 698, 474));

    QSignalSpy activated(&tabs, &CTabCtrlSSL::pageActivated);
    tabs.TabBar()->setCurrentIndex(1);  // as a click on the tab does
    EXPECT_EQ(tabs.GetSSLActivePage(), 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(activated.count(), 1);
    tabs.ActivateSSLPage(7);  // out of range: nothing
    EXPECT_EQ(tabs.GetSSLActivePage(), 1);

    // Without tabs the pages fill the whole control (the main window's page container).
    tabs.SetTabsShown(false);
    // With the tabs hidden there is no inset at all: the page covers the whole 700 by 500 control
    // from its origin.
    EXPECT_EQ(second->geometry(), QRect(0, 0, 700, 500));
    EXPECT_EQ(tabs.GetSSLPageIndex(second), 1);
    // Removing the active page makes the page at index 0 active and visible.
    EXPECT_TRUE(tabs.RemoveSSLPage(1));
    EXPECT_EQ(tabs.GetSSLActivePage(), 0);
    EXPECT_TRUE(first->isVisible());
    // Deleted here after removal; the first page is still parented to the control and goes with
    // it.
    delete second;
}

// Each page remembers which of its children last had focus, and activating the page again gives
// focus back to that child rather than to its first child.
TEST(TabCtrlSSL, APageGetsItsFocusBack) {
    CTabCtrlSSL tabs;
    tabs.resize(400, 300);
    auto* first = new QWidget;
    auto* a1 = new QLineEdit(first);
    auto* a2 = new QLineEdit(first);
    a2->move(0, 40);
    auto* second = new QWidget;
    auto* b1 = new QLineEdit(second);
    tabs.AddSSLPage(QStringLiteral("A"), first);
    tabs.AddSSLPage(QStringLiteral("B"), second);
    tabs.show();
    tabs.activateWindow();
    // The window must be active, or setFocus leaves hasFocus false and the focus checks below
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    a2->setFocus();
    ASSERT_TRUE(a2->hasFocus());
    tabs.ActivateSSLPage(1);
    b1->setFocus();
    tabs.ActivateSSLPage(0);
    // a2 had focus when page 0 was left, so it gets focus back; a1, the first child, does not.
    EXPECT_TRUE(a2->hasFocus());
    EXPECT_FALSE(a1->hasFocus());
    tabs.ActivateSSLPage(1);
    EXPECT_TRUE(b1->hasFocus());
}

}  // namespace
