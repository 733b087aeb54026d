/*
 * Puts one window into a busy state: a wait cursor is pushed and an application-wide event filter
 * swallows clicks, wheel turns, keys, shortcuts and context menus aimed at any widget of that
 * window. Set pairs each push and install with one pop and removal, and the destructor turns the
 * state off so neither outlives the object.
 */
#include "app/busy_state.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

BusyState::BusyState(QWidget* window) : QObject(window), window_(window) {}

BusyState::~BusyState() { Set(false); }

void BusyState::Set(bool on) {
    // This early return keeps pushes and pops balanced: a second Set(true) would stack another
    // wait cursor that a single Set(false) does not remove.
    if (on == on_) return;
    on_ = on;
    if (on) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
}

bool BusyState::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // window_ is a QPointer, so once the window is gone it reads null and nothing more is
            // swallowed.
            if (widget && window_ && widget->window() == window_) return true;
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
