/*
 * Keeps a QTabBar and a list of page widgets in step: tab i always shows page i in pages_, and
 * active_ names the one page on screen. Changes the code makes to the tab bar run under a
 * QSignalBlocker, so only a user's tab click reaches the currentChanged handler, which passes it
 * to ActivateSSLPage. That method saves the focused control of the page it leaves, hides that
 * page, lays out, shows the new page and gives its saved control the focus again. LayoutPages
 * sizes every page to PageRect, so a hidden page already has the right size when it is shown.
 */
#include "controls/tab_ctrl_ssl.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QTabBar>

CTabCtrlSSL::CTabCtrlSSL(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar(this)) {
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        // The index check skips a signal for the page that is already active; ActivateSSLPage also
        // returns early in that case.
        if (index != active_) ActivateSSLPage(index);
    });
}

int CTabCtrlSSL::AddSSLPage(const QString& title, QWidget* page) {
    // A null page is refused with -1 and gets no tab, so the page list and the tab bar keep the
    // same length.
    if (!page) return -1;
    page->setParent(this);
    page->hide();
    pages_.push_back(Page{page, nullptr});
    const int index = static_cast<int>(pages_.size()) - 1;
    {
        // Blocked because the bar makes its first tab current and would emit currentChanged; which
        // page becomes active is decided below instead.
        const QSignalBlocker block(tabBar_);
        tabBar_->addTab(title);
    }
    LayoutPages();
    // Only the first page added to an empty control is activated; pages added later stay hidden
    // until chosen.
    if (active_ < 0) ActivateSSLPage(index);
    return index;
}

bool CTabCtrlSSL::RemoveSSLPage(int index) {
    if (index < 0 || index >= GetSSLPageCount()) return false;
    // Held in a QPointer, so a page widget that was already destroyed reads as null and is
    // skipped.
    QPointer<QWidget> page = pages_[static_cast<size_t>(index)].widget;
    pages_.erase(pages_.begin() + index);
    {
        const QSignalBlocker block(tabBar_);
        tabBar_->removeTab(index);
    }
    if (page) {
        page->hide();
        page->setParent(nullptr);
    }
    // Removing the active page activates its left neighbour, or the new first page when index 0
    // went: with pages A B C and B active, removing 1 activates A. active_ is reset first so that
    // ActivateSSLPage neither sees the index as already active nor hides a page through a stale
    // index.
    if (active_ == index) {
        active_ = -1;
        if (!pages_.empty()) ActivateSSLPage(index > 0 ? index - 1 : 0);
    } else if (active_ > index) {
        // Pages after the removed one move left by one, so the active index follows its page.
        --active_;
    }
    return true;
}

QWidget* CTabCtrlSSL::GetSSLPage(int index) const {
    if (index < 0 || index >= GetSSLPageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)].widget;
}

int CTabCtrlSSL::GetSSLPageIndex(const QWidget* page) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].widget == page) return static_cast<int>(i);
    return -1;
}

void CTabCtrlSSL::ActivateSSLPage(int index) {
    if (index < 0 || index >= GetSSLPageCount()) return;
    if (index == active_) return;
    // Remember which control of the page being left had the focus.
    if (active_ >= 0 && active_ < GetSSLPageCount()) {
        Page& old = pages_[static_cast<size_t>(active_)];
        QWidget* focus = QApplication::focusWidget();
        // Focus is saved only when it lies inside the page being left, so a control elsewhere in
        // the window is never recorded.
        if (old.widget && focus && old.widget->isAncestorOf(focus)) old.lastFocus = focus;
        if (old.widget) old.widget->hide();
    }
    active_ = index;
    {
        const QSignalBlocker block(tabBar_);
        tabBar_->setCurrentIndex(index);
    }
    Page& page = pages_[static_cast<size_t>(index)];
    // Layout runs before show, so the page appears at the current size.
    LayoutPages();
    if (page.widget) {
        page.widget->show();
        page.widget->raise();
        // The saved control gets the focus back only while it still exists and is visible as part
        // of the page.
        if (page.lastFocus && page.lastFocus->isVisibleTo(page.widget))
            page.lastFocus->setFocus(Qt::OtherFocusReason);
    }
    emit pageActivated(index);
}

void CTabCtrlSSL::SetTabsShown(bool shown) {
    tabsShown_ = shown;
    tabBar_->setVisible(shown);
    LayoutPages();
    update();
}

QRect CTabCtrlSSL::PageRect() const {
    // Without tabs a page fills the whole control. With tabs, a 400x300 control gives a page at
    // (1,25) that is 398x274.
    if (!tabsShown_) return rect();
    return rect().adjusted(1, kTabRowHeight, -1, -1);
}

void CTabCtrlSSL::LayoutPages() {
    if (tabsShown_) {
        // The tab bar uses its preferred height, capped at the tab row, and sits at the bottom of
        // that row, 2 pixels in from each side.
        const int height = std::min(kTabRowHeight, tabBar_->sizeHint().height());
        tabBar_->setGeometry(2, kTabRowHeight - height, std::max(0, width() - 4), height);
    }
    const QRect area = PageRect();
    for (Page& page : pages_)
        if (page.widget) page.widget->setGeometry(area);
}

void CTabCtrlSSL::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPages();
}

void CTabCtrlSSL::paintEvent(QPaintEvent*) {
    if (!tabsShown_) return;
    // A thin frame around the display area.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The frame's top edge is at y 24, one pixel above the page, and its other edges lie on the
    // control's border, one pixel outside the page.
    painter.drawRect(QRect(0, kTabRowHeight - 1, width() - 1, height() - kTabRowHeight));
}
