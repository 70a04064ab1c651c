/*
 * Builds a cool-bar band from a QToolBar that can be moved but not floated, stays in the top area
 * and starts with its text as a label. It also lets a main window place two bands and read back
 * their order and rows: ArrangeBands applies order, row break and widths, and BandLayout recovers
 * them from the bands' geometry.
 */
#include "app/widgets/coolband.h"

#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <algorithm>

TCoolBand::TCoolBand(const QString& text, int designWidth, QWidget* parent)
    : QToolBar(text, parent), designWidth_(designWidth), bandWidth_(designWidth) {
    setMovable(true);
    setFloatable(false);
    setAllowedAreas(Qt::TopToolBarArea);
    setIconSize(QSize(16, 16));
    // The band text, as a cool bar shows it at the left of its band.
    auto* caption = new QLabel(text, this);
    caption->setObjectName(QStringLiteral("bandText"));
    caption->setContentsMargins(2, 0, 6, 0);
    addWidget(caption);
}

QSize TCoolBand::sizeHint() const {
    QSize s = QToolBar::sizeHint();
    // The width is the band width, never below the tool bar's minimum; the height stays the tool
    // bar's own.
    s.setWidth(std::max(bandWidth_, minimumWidth()));
    return s;
}

void ArrangeBands(QMainWindow* w, TCoolBand* first, TCoolBand* second, bool newRow2, int width1, int width2) {
    w->addToolBar(Qt::TopToolBarArea, first);
    if (newRow2) w->addToolBarBreak(Qt::TopToolBarArea);
    w->addToolBar(Qt::TopToolBarArea, second);
    first->SetBandWidth(width1);
    second->SetBandWidth(width2);
}

void BandLayout(QMainWindow* w, TCoolBand* a, TCoolBand* b, TCoolBand** first, TCoolBand** second, bool* newRow2) {
    // The layout is activated first so the geometry read below is current. Bands are ordered by
    // row (smaller y first), then by x within a row. For example, both at y 0 with a at x 200 and
    // b at x 0 gives b first and no new row.
    if (QLayout* l = w->layout()) l->activate();
    QRect ra = a->geometry();
    QRect rb = b->geometry();
    bool aFirst = ra.y() != rb.y() ? ra.y() < rb.y() : ra.x() <= rb.x();
    *first = aFirst ? a : b;
    *second = aFirst ? b : a;
    *newRow2 = ra.y() != rb.y();
}
