#include "app/render/bandrenderer.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "app/render/costchart.h"
#include "app/render/fonts.h"
#include "app/render/reportlayout.h"
#include "core/reports/reportlines.h"

namespace G = ReportGeometry;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Draws in millimetres measured from the top-left corner of the page's
// printable area (inside the margins).
class MmPainter {
public:
    explicit MmPainter(QPainter& p)
        : p_(p), kx_(p.device()->logicalDpiX() / 25.4), ky_(p.device()->logicalDpiY() / 25.4) {}

    // A text in its box: clipped to the box width, aligned in it, its top at
    // the box top. With condense, a text too wide is first printed narrower,
    // down to 40 % of its width (a code of 18 characters fits), and kept 1 mm
    // clear of the box's right edge (where the next column may begin).
    void Text(const QString& text, double left, double top, double width, double pt, bool bold, TextAlign align,
              bool condense = false) {
        if (text.isEmpty()) return;
        QFont font = DesignFont(pt, bold);
        double fit = (condense ? width - 1.0 : width) * kx_;
        if (condense) {
            double full = QFontMetricsF(font, p_.device()).horizontalAdvance(text);
            if (full > fit) {
                for (int stretch = std::clamp(static_cast<int>(100 * fit / full), 40, 99);; --stretch) {
                    font.setStretch(stretch);
                    if (stretch == 40 || QFontMetricsF(font, p_.device()).horizontalAdvance(text) <= fit) break;
                }
            }
        }
        p_.setFont(font);
        QString shown = FitText(text, fit, font, p_);
        if (shown.isEmpty()) return;
        QFontMetricsF fm(font, p_.device());
        double advance = fm.horizontalAdvance(shown);
        double x = left * kx_;
        if (align == TextAlign::Right)
            x += width * kx_ - advance;
        else if (align == TextAlign::Center)
            x += (width * kx_ - advance) / 2;
        p_.drawText(QPointF(x, top * ky_ + fm.ascent()), shown);
    }

    // A horizontal rule whose pen (in points) starts at top.
    void Rule(double left, double top, double width, double penPt) {
        double pen = penPt * p_.device()->logicalDpiY() / 72.0;
        QPen qpen(Qt::black, pen);
        qpen.setCapStyle(Qt::FlatCap);
        p_.setPen(qpen);
        double y = top * ky_ + pen / 2;
        p_.drawLine(QPointF(left * kx_, y), QPointF((left + width) * kx_, y));
        p_.setPen(Qt::black);
    }

    // A box in millimetres as device coordinates.
    QRectF Box(double left, double top, double width, double height) const {
        return QRectF(left * kx_, top * ky_, width * kx_, height * ky_);
    }
    double Mm(double mm) const { return mm * kx_; }
    QPainter& Painter() { return p_; }

private:
    QPainter& p_;
    double kx_, ky_;
};

// The bars of 原価内訳表: the band's top and height of a bar, the distance of
// the patterns' lines, the legend's swatches.
constexpr double kBarTop = 1.2, kBarHeight = 3.9, kBarStep = 1.2;
constexpr double kSwatchWidth = 7.0, kSwatchHeight = 3.2, kLegendStep = 36.0;

// The amount of a text shown as "#,##0.##" (0 for any other text).
double ShownAmount(const std::string& text) {
    bool ok = false;
    double v = QLocale::c().toDouble(QString::fromStdString(text).remove(QLatin1Char(',')), &ok);
    return ok ? v : 0;
}

CostAmounts BarAmounts(const ReportLayout& l, const std::vector<std::string>& line) {
    CostAmounts a{};
    for (size_t k = 0; k < a.size(); ++k) {
        size_t t = static_cast<size_t>(l.barFirst) + k;
        if (t < line.size()) a[k] = ShownAmount(line[t]);
    }
    return a;
}

class BandRenderer {
public:
    BandRenderer(const ReportSnapshot& r, QPainter& p, const QDateTime& at)
        : r_(r), layout_(GetReportLayout(r.id)), mm_(p), printedAt_(PrintDateTimeText(at)) {
        subtitles_ = Q(r_.subtitle).split(QLatin1Char('\n'));
        // With bars the last subtitle line is the footer's note.
        if (layout_.barFirst >= 0) {
            note_ = subtitles_.takeLast();
            for (const auto& line : r_.lines) scale_.Widen(BarAmounts(layout_, line));
        }
    }

    void PageHeader(double y) {
        const ReportLayout& l = layout_;
        mm_.Text(Q(r_.title), G::kTitleLeft, y + l.titleTop, G::kTitleWidth, G::kTitlePt, true, TextAlign::Left);
        mm_.Text(printedAt_, G::kDateRight - G::kDateWidth, y + G::kDateTop, G::kDateWidth, G::kSmallPt, false,
                 TextAlign::Right);
        if (l.monthText)
            mm_.Text(Q(r_.month), G::kMonthLeft, y + G::kMonthTop, G::kMonthWidth, G::kMonthPt, true, TextAlign::Left);
        if (l.genkaTotals) {
            mm_.Text(QStringLiteral("費用合計"), G::kTotalLabelLeft, y + G::kTotalLabelTop, G::kTotalLabelWidth,
                     G::kHeadingPt, true, TextAlign::Right);
            mm_.Text(Q(r_.genkaTotal), G::kTotalLeft, y + G::kTotalTop, G::kTotalWidth, G::kTotalPt, true,
                     TextAlign::Right);
            mm_.Rule(G::kTotalRuleLeft, y + G::kTotalRuleTop, G::kTotalRuleWidth, G::kTotalRulePen);
        }
        if (l.subtitle) {
            double left = l.subtitleLeft > 0 ? l.subtitleLeft : G::kSubtitleLeft;
            double top = l.subtitleTop > 0 ? l.subtitleTop : G::kSubtitleTop;
            double step = l.subtitleStep > 0 ? l.subtitleStep : G::kSubtitleStep;
            double pt = l.subtitlePt > 0 ? l.subtitlePt : G::kSubtitlePt;
            for (int i = 0; i < subtitles_.size(); ++i)
                mm_.Text(subtitles_[i], left, y + top + i * step, G::kSubtitleLeft + G::kSubtitleWidth - left, pt,
                         false, TextAlign::Left);
        }
        Headings(l.groupColumns, y + l.groupHeadingTop);
        Headings(l.columns, y + l.headingTop);
        if (l.barHeading)
            mm_.Text(QString::fromUtf8(l.barHeading), l.barLeft, y + l.headingTop, l.barWidth, G::kHeadingPt, true,
                     TextAlign::Left);
        mm_.Rule(G::kRuleLeft, y + G::kRuleTop, G::kRuleWidth, G::kRulePen);
    }

    void Band(const std::vector<ReportColumn>& columns, const std::vector<std::string>& line, double y, bool bold) {
        for (const auto& c : columns)
            mm_.Text(Q(line[static_cast<size_t>(c.text)]), c.left, y + G::kDetailTop, c.width, G::kDetailPt, bold,
                     c.align, c.condense);
        if (layout_.barFirst >= 0 && &columns == &layout_.columns)
            DrawCostBar(mm_.Painter(), mm_.Box(layout_.barLeft, y + kBarTop, layout_.barWidth, kBarHeight),
                        BarAmounts(layout_, line), scale_, mm_.Mm(kBarStep));
    }

    void PageFooter(double y, int page) {
        const ReportLayout& l = layout_;
        mm_.Rule(G::kRuleLeft, y + G::kFooterRuleTop, G::kRuleWidth, G::kRulePen);
        if (l.legend)
            mm_.Text(QString::fromUtf8(l.legend), G::kPageNumberRight - G::kLegendWidth, y + l.legendTop,
                     G::kLegendWidth, G::kSmallPt, false, TextAlign::Right);
        if (l.barFirst >= 0) CostLegend(y);
        mm_.Text(QString::number(page), G::kPageNumberRight - G::kPageNumberWidth, y + l.pageNumberTop,
                 G::kPageNumberWidth, G::kSmallPt, false, TextAlign::Right);
    }

private:
    QString HeadingOf(const ReportColumn& c) const {
        return c.heading ? QString::fromUtf8(c.heading) : Q(r_.genkaHeading);
    }
    void Headings(const std::vector<ReportColumn>& columns, double top) {
        for (const auto& c : columns)
            mm_.Text(HeadingOf(c), c.headingLeft, top, c.headingWidth, G::kHeadingPt, true, c.align);
    }
    // The kinds of the bars, each a swatch with the heading of its column,
    // and below them the note.
    void CostLegend(double y) {
        const ReportLayout& l = layout_;
        double x = G::kRuleLeft + 1.2;
        for (int k = 0; k < kCostBarKinds; ++k)
            for (const auto& c : l.columns) {
                if (c.text != l.barFirst + k) continue;
                FillCostKind(mm_.Painter(), mm_.Box(x, y + l.legendTop + 2.1, kSwatchWidth, kSwatchHeight), k,
                             mm_.Mm(kBarStep));
                mm_.Text(HeadingOf(c), x + kSwatchWidth + 1.5, y + l.legendTop + 1.8, kLegendStep - kSwatchWidth - 3,
                         G::kSmallPt, false, TextAlign::Left);
                x += kLegendStep;
            }
        mm_.Text(note_, G::kRuleLeft + 1.2, y + l.pageNumberTop + 2.6, G::kPageNumberRight - G::kPageNumberWidth - 16,
                 G::kSmallPt, false, TextAlign::Left);
    }

    const ReportSnapshot& r_;
    const ReportLayout& layout_;
    MmPainter mm_;
    QString printedAt_;
    QStringList subtitles_;
    QString note_;
    CostBarScale scale_;
};

}  // namespace

void SetReportPageLayout(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(G::kMargin, G::kMargin, G::kMargin, G::kMargin),
                                     QPageLayout::Millimeter));
}

QString FitText(const QString& text, double width, const QFont& font, const QPainter& painter) {
    QFontMetricsF fm(font, painter.device());
    if (fm.horizontalAdvance(text) <= width) return text;
    // Cut between characters (never inside a surrogate pair or a combined
    // character), keeping as much of the start as fits.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype pos = graphemes.toNextBoundary(); pos > 0; pos = graphemes.toNextBoundary()) {
        if (fm.horizontalAdvance(text.left(pos)) > width) break;
        fits = pos;
    }
    return text.left(fits);
}

QString PrintDateTimeText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }

int RenderReport(const ReportSnapshot& report, QPagedPaintDevice& device, const QDateTime& printedAt) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    const ReportLayout& layout = GetReportLayout(report.id);
    // The device places its origin at the margins rounded to whole points
    // and pixels; move it back onto the exact margins so that every position
    // is true to the millimetre layout.
    const QPageLayout pageLayout = device.pageLayout();
    const int dpi = device.logicalDpiX();
    const QPointF exact = pageLayout.paintRect(QPageLayout::Millimeter).topLeft() * (dpi / 25.4);
    painter.translate(exact - QPointF(pageLayout.paintRectPixels(dpi).topLeft()));
    BandRenderer bands(report, painter, printedAt);

    // Printable height of the page in millimetres; the footer sits at its
    // bottom, the detail bands run between header and footer.
    const double pageHeight = pageLayout.paintRect(QPageLayout::Millimeter).height();
    const double bodyTop = layout.headerHeight;
    const double footerTop = pageHeight - layout.footerHeight;
    const double eps = 1e-6;

    clsReportLines lines(report);
    lines.Restart();
    int page = 1;
    double y = bodyTop;
    bands.PageHeader(0);
    while (lines.MoreData()) {
        const auto& line = lines.NextLine();
        bool group = (report.id == ReportId::Sup || report.id == ReportId::Schedule) && lines.GroupBandVisible();
        // The group band stays on the page of its first item.
        double need = layout.detailHeight * (group ? 2 : 1);
        if (y + need > footerTop + eps && y > bodyTop) {
            bands.PageFooter(footerTop, page);
            device.newPage();
            ++page;
            bands.PageHeader(0);
            y = bodyTop;
        }
        if (group) {
            bands.Band(layout.groupColumns, line, y, true);
            y += layout.detailHeight;
        }
        bands.Band(layout.columns, line, y, false);
        y += layout.detailHeight;
    }
    bands.PageFooter(footerTop, page);
    painter.end();
    return page;
}
