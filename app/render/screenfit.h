// Windows sized and placed on the screen's free area, the frame the window
// system draws around them (title bar and borders) counted: a window never
// reaches below the bottom of the screen with its last row or scroll arrow.
#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of the wanted size goes on a screen whose free area is
// area (without task bars), when the window system gives it the frame frame:
// as large as wanted, but no larger than fits with its frame; centred on
// centre, then moved so that the frame lies inside the area. Returns the
// outer rectangle (the frame included); the window's own size is that less
// the frame.
QRect FitInArea(QSize wanted, const QRect& area, const QMargins& frame, QPoint centre);

// Sizes and places a new window w after FitInArea: on the screen of its
// owner window (or the primary screen), centred on the owner, with the
// frame the owner has (the window's own is not known before it is shown).
void FitOnScreen(QWidget* w, QSize wanted);
