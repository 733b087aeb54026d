// The busy state of the main window: the wait cursor shows and every click, key press and
// wheel turn aimed at the window or one of its controls is swallowed until it ends. Other
// windows (a question box, a dialog) keep working.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class BusyState : public QObject {
    Q_OBJECT
public:
    explicit BusyState(QWidget* window);
    ~BusyState() override;

    // On: wait cursor and input swallowed; off: both end. Repeating a state changes nothing.
    void Set(bool on);
    bool IsOn() const { return on_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool on_ = false;
};
