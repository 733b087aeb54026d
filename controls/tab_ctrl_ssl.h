// CTabCtrlSSL: a tab control whose tabs each host a page (any widget). Selecting a tab
// shows its page, sized to the display area, and gives the focus back to the control of
// that page that had it when the page was last left; the other pages are hidden. Without
// tabs (SetTabsShown(false)) it is a plain container of pages of which the program shows
// one at a time with ActivateSSLPage. With tabs, a page sits 1 pixel in from the left and
// right, 25 pixels below the top (the tab row) and 1 pixel above the bottom of the
// control, inside a thin frame.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

class QTabBar;

class CTabCtrlSSL : public QWidget {
    Q_OBJECT
public:
    explicit CTabCtrlSSL(QWidget* parent = nullptr);

    static constexpr int kTabRowHeight = 25;

    // Adds `page` (reparented to this control) under the tab `title`; returns its index.
    int AddSSLPage(const QString& title, QWidget* page);
    // Removes the page (it is reparented to no one and hidden, not deleted).
    bool RemoveSSLPage(int index);
    int GetSSLPageCount() const { return static_cast<int>(pages_.size()); }
    QWidget* GetSSLPage(int index) const;
    int GetSSLPageIndex(const QWidget* page) const;

    // Shows page `index` and hides the others; nothing for an index out of range.
    void ActivateSSLPage(int index);
    int GetSSLActivePage() const { return active_; }

    void SetTabsShown(bool shown);
    bool TabsShown() const { return tabsShown_; }
    QTabBar* TabBar() const { return tabBar_; }

    // The area a page fills, in this control's coordinates.
    QRect PageRect() const;

signals:
    void pageActivated(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Page {
        QPointer<QWidget> widget;
        QPointer<QWidget> lastFocus;
    };
    void LayoutPages();

    QTabBar* tabBar_;
    std::vector<Page> pages_;
    int active_ = -1;
    bool tabsShown_ = true;
};
