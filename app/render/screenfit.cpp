/*
 * Sizes and places windows so that each, with its frame, fits the screen's free area. FitInArea
 * does the arithmetic; FitOnScreen supplies the screen, frame and centre taken from the owner
 * window.
 */
#include "app/render/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// For example, a frame of 8, 31, 8 and 8 makes frameW 16 and frameH 39. In a 1920×1040 area, a
// wanted 2000×1200 becomes an inner 1904×1001 and an outer 1920×1040.
QRect FitInArea(QSize wanted, const QRect& area, const QMargins& frame, QPoint centre) {
    const int frameW = frame.left() + frame.right(), frameH = frame.top() + frame.bottom();
    QSize inner = wanted.boundedTo(QSize(area.width() - frameW, area.height() - frameH)).expandedTo(QSize(1, 1));
    QRect outer(QPoint(0, 0), QSize(inner.width() + frameW, inner.height() + frameH));
    outer.moveCenter(centre);
    // Left and top are applied last. When even a 1×1 window and its frame exceed the area, the
    // top-left corner is the part that stays visible.
    if (outer.right() > area.right()) outer.moveRight(area.right());
    if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
    if (outer.left() < area.left()) outer.moveLeft(area.left());
    if (outer.top() < area.top()) outer.moveTop(area.top());
    return outer;
}

void FitOnScreen(QWidget* w, QSize wanted) {
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        w->resize(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    QMargins frame;
    // The frame is known only once the owner is shown and has a native window; otherwise it stays
    // zero.
    if (owner && owner->isVisible() && owner->windowHandle()) frame = owner->windowHandle()->frameMargins();
    QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
    QRect outer = FitInArea(wanted, area, frame, centre);
    w->resize(outer.size().shrunkBy(frame));
    w->move(outer.topLeft());
}
