// Bar codes made by libzint and painted as vectors: every bar and module a
// filled shape of the page, never a picture scaled to fit. Code 128 and QR
// carry their quiet zones, EAN its digits under the bars.
#pragma once
#include <QPointF>

#include "core/labels/labeljob.h"

class QPainter;

// The plans' SymbolMeter: what libzint makes of the symbol, in modules.
sSymbolModules MeasureSymbol(const sLabelSymbol& symbol);

// Paints a symbol whose top-left corner (its quiet zones included) is at
// topLeft, in device units of pxPerMm per millimetre: modules of module mm,
// linear bars barHeight mm high. False when libzint refuses the data.
bool DrawSymbol(QPainter& painter, const sLabelSymbol& symbol, double module, double barHeight, QPointF topLeft,
                double pxPerMm);
