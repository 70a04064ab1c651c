#include "app/render/barcode.h"

#include <zint.h>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <memory>

#include "app/render/fonts.h"

namespace {

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, ZintDeleter>;

double NominalBarModules(SymbolKind kind) {
    return kind == SymbolKind::Ean8 ? kEan8BarModules : kind == SymbolKind::Ean13 ? kEan13BarModules : 0;
}

// The symbol as vectors of one unit per module; barModules: the height of
// linear bars in modules (0: the library's default). Null with the
// library's reason when the data cannot be encoded.
ZintSymbol Encode(const sLabelSymbol& symbol, double barModules, std::string* error) {
    ZintSymbol s(ZBarcode_Create());
    if (!s) return nullptr;
    // The vectors come in units of twice the scale per module.
    s->scale = 0.5f;
    s->show_hrt = 0;
    switch (symbol.kind) {
        case SymbolKind::Code128:
            s->symbology = BARCODE_CODE128;
            s->input_mode = DATA_MODE;
            s->output_options = BARCODE_QUIET_ZONES;
            break;
        case SymbolKind::Ean13:
        case SymbolKind::Ean8:
            // The check digit is checked again; the digits go under the bars
            // and the quiet zones come with the symbol.
            s->symbology = BARCODE_EANX_CHK;
            s->show_hrt = 1;
            break;
        case SymbolKind::Qr:
            // Texts that Shift-JIS holds go in Kanji and byte mode without an
            // ECI, as Japanese readers expect; error correction level M.
            s->symbology = BARCODE_QRCODE;
            s->input_mode = UNICODE_MODE;
            s->option_1 = 2;
            s->output_options = BARCODE_QUIET_ZONES;
            break;
    }
    if (barModules > 0) s->height = static_cast<float>(barModules);
    int rc = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(symbol.data.data()),
                                               static_cast<int>(symbol.data.size()), 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        if (error) *error = s->errtxt;
        return nullptr;
    }
    return s;
}

}  // namespace

sSymbolModules MeasureSymbol(const sLabelSymbol& symbol) {
    sSymbolModules m;
    const double bars = NominalBarModules(symbol.kind);
    ZintSymbol s = Encode(symbol, bars, &m.error);
    if (!s) return m;
    m.ok = true;
    m.width = s->vector->width;
    if (symbol.kind == SymbolKind::Qr) m.height = s->vector->height;
    if (bars > 0) m.below = s->vector->height - bars;
    return m;
}

bool DrawSymbol(QPainter& painter, const sLabelSymbol& symbol, double module, double barHeight, QPointF topLeft,
                double pxPerMm) {
    const double unit = module * pxPerMm;  // device units per module
    ZintSymbol s = Encode(symbol, symbol.kind == SymbolKind::Qr ? 0 : barHeight / module, nullptr);
    if (!s) return false;
    // All modules as one path filled by the non-zero rule: abutting
    // rectangles painted one by one leave hairline seams where a rasteriser
    // smooths their edges.
    QPainterPath modules;
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
        modules.addRect(
            QRectF(topLeft.x() + r->x * unit, topLeft.y() + r->y * unit, r->width * unit, r->height * unit));
    modules.setFillRule(Qt::WindingFill);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(modules);
    // The digits of EAN: a group of digits stands under its symbol
    // characters, one digit centred under the seven modules of each.
    InstallFontSubstitutions();
    painter.setPen(Qt::black);
    for (const zint_vector_string* t = s->vector->strings; t; t = t->next) {
        QFont font(QStringLiteral("ＭＳ ゴシック"));
        // A point is 1/72 inch of the device: the library's font size in modules.
        font.setPointSizeF(t->fsize * module * 72.0 / 25.4);
        painter.setFont(font);
        QFontMetricsF fm(font, painter.device());
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(t->text), t->length);
        const double step = text.size() > 1 ? 7 * unit : fm.horizontalAdvance(text);
        const double width = step * static_cast<double>(text.size());
        double left = topLeft.x() + t->x * unit;
        if (t->halign == 0)
            left -= width / 2;
        else if (t->halign == 2)
            left -= width;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QString c = text.mid(i, 1);
            painter.drawText(QPointF(left + step * (i + 0.5) - fm.horizontalAdvance(c) / 2, topLeft.y() + t->y * unit),
                             c);
        }
    }
    painter.restore();
    return true;
}
