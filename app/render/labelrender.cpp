/*
 * Draws planned label jobs on paged devices and writes them to PDF. RenderLabels begins a painter,
 * sets the printer correction as the painter's transform, then draws either the calibration page
 * or each planned place, calling newPage until the place's page is reached. LabelPainter converts
 * millimetres from the paper's corner into device units, so texts, lines and bar codes share one
 * scale under that transform. RenderLabelsPdf plans first, renders into memory, and only then
 * writes the file.
 */
#include "app/render/labelrender.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#include "app/render/bandrenderer.h"
#include "app/render/barcode.h"
#include "app/render/fonts.h"
#include "app/render/reportpdf.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr double kPtPerMm = 72.0 / 25.4;

// Draws in millimetres from the paper's corner on a device whose painter
// already carries the printer correction.
class LabelPainter {
public:
    // k_ is device units per millimetre, taken from the X resolution for both axes; at 1200 dpi it
    // is 1200 / 25.4 ≈ 47.24.
    explicit LabelPainter(QPainter& p) : p_(p), k_(p.device()->logicalDpiX() / 25.4) {}

    double K() const { return k_; }
    QPointF At(double x, double y) const { return QPointF(x * k_, y * k_); }

    // A line of text in its box: the font as high as the box, made smaller
    // while it is too wide (down to kMinTextHeight), then cut after the last
    // character that fits; its top at the box's top.
    void Text(const std::string& text, double x, double y, double width, double height, bool bold) {
        QString t = Q(text);
        if (t.isEmpty() || width <= 0) return;
        QFont font = DesignFont(10, bold);
        // The font's line height per point on this device.
        const double perPt = QFontMetricsF(font, p_.device()).height() / 10;
        const double avail = width * k_;
        double pt = height * k_ / perPt;
        // least never exceeds the starting size, so a box lower than kMinTextHeight keeps its own
        // height and is not enlarged.
        const double least = std::min(pt, kMinTextHeight * k_ / perPt);
        font.setPointSizeF(pt);
        // At most eight rounds. Each scales the size by avail / advance, times 0.999 to land just
        // under the width, because the advance is not exactly proportional to the size; an advance
        // of 120 against 100 available gives pt × 0.8325.
        for (int i = 0; i < 8; ++i) {
            double advance = QFontMetricsF(font, p_.device()).horizontalAdvance(t);
            if (advance <= avail || pt <= least) break;
            pt = std::max(least, pt * avail / advance * 0.999);
            font.setPointSizeF(pt);
        }
        p_.setFont(font);
        // Text that is still too wide at the floor size is shortened here; nothing is drawn when
        // not even one character fits.
        QString shown = FitText(t, avail, font, p_);
        if (shown.isEmpty()) return;
        p_.setPen(Qt::black);
        // drawText places the baseline at the point, so adding the ascent puts the text's top at
        // y.
        p_.drawText(QPointF(x * k_, y * k_ + QFontMetricsF(font, p_.device()).ascent()), shown);
    }

    void Line(double x1, double y1, double x2, double y2, double penMm) {
        QPen pen(Qt::black, penMm * k_);
        // Flat caps end each line at its coordinates, so ruler ticks do not run past their
        // lengths.
        pen.setCapStyle(Qt::FlatCap);
        p_.setPen(pen);
        p_.drawLine(At(x1, y1), At(x2, y2));
    }

    void Frame(double x, double y, double w, double h, double penMm) {
        QPen pen(Qt::black, penMm * k_);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRectF(At(x, y), At(x + w, y + h)));
    }

    void Blank(double x, double y, double w, double h) { p_.fillRect(QRectF(At(x, y), At(x + w, y + h)), Qt::white); }

    // A text centred on a point (the ruler's numbers, the label numbers).
    void Centered(const QString& text, double cx, double cy, double height) {
        QFont font = DesignFont(height * kPtPerMm, false);
        p_.setFont(font);
        p_.setPen(Qt::black);
        QFontMetricsF fm(font, p_.device());
        // Centred horizontally by half the advance and vertically by half of ascent minus descent,
        // measured from the baseline.
        p_.drawText(QPointF(cx * k_ - fm.horizontalAdvance(text) / 2, cy * k_ + (fm.ascent() - fm.descent()) / 2),
                    text);
    }

    QPainter& Painter() { return p_; }

private:
    QPainter& p_;
    double k_;
};

void DrawLabel(LabelPainter& mm, const sLabelDesign& d, double left, double top) {
    for (const auto& t : d.texts) mm.Text(t.text, left + t.x, top + t.y, t.width, t.height, t.bold);
    DrawSymbol(mm.Painter(), d.symbol, d.module, d.barHeight, mm.At(left + d.symbolX, top + d.symbolY), mm.K());
}

// The calibration page: every label's outline with its number, the two
// rulers and the notes, on white panels over the outlines.
void DrawCalibration(LabelPainter& mm, const sLabelJob& job) {
    const sLabelSheet& s = job.sheet;
    // The outlines are drawn first, so the white panels drawn afterwards hide them beneath the
    // rulers and notes.
    for (int slot = 0; slot < s.PerPage(); ++slot) {
        mm.Frame(s.SlotLeft(slot), s.SlotTop(slot), s.width, s.height, 0.15);
        mm.Centered(QString::number(slot + 1), s.SlotLeft(slot) + s.width / 2, s.SlotTop(slot) + s.height / 2, 3.0);
    }
    const double x0 = kRulerX, y0 = kRulerY, len = kRulerLength;
    const std::vector<std::string> notes = CalibrationNotes(job);
    const double noteTop = y0 + 10, noteStep = 5;
    mm.Blank(x0 - 8, y0 - 9, len + 16, 15);
    mm.Blank(x0 - 8, y0 - 9, 16, len + 17);
    // The notes panel reaches x = 170 mm; its height is 4 + 5 × the number of notes, so three
    // notes give 19 mm.
    mm.Blank(x0 + 8, y0 + 6, 170 - x0, noteTop - (y0 + 6) + noteStep * static_cast<double>(notes.size()));
    mm.Line(x0, y0, x0 + len, y0, 0.15);
    mm.Line(x0, y0, x0, y0 + len, 0.15);
    for (int i = 0; i <= static_cast<int>(len); ++i) {
        double tick = i % 10 == 0 ? 4.0 : i % 5 == 0 ? 2.5 : 1.5;
        // Ticks rise above the horizontal ruler and extend left of the vertical one: 4 mm every
        // 10, 2.5 mm every 5, and 1.5 mm otherwise.
        mm.Line(x0 + i, y0, x0 + i, y0 - tick, 0.1);
        mm.Line(x0, y0 + i, x0 - tick, y0 + i, 0.1);
        if (i % 10 == 0) {
            mm.Centered(QString::number(i), x0 + i, y0 - 6, 2.5);
            // Skipping 0 on the vertical ruler prints the shared corner's 0 only once.
            if (i > 0) mm.Centered(QString::number(i), x0 - 6, y0 + i, 2.5);
        }
    }
    double y = noteTop;
    for (const auto& n : notes) {
        // Only the first note is bold; it is identified by address, not by its text.
        mm.Text(n, x0 + 10, y, 170 - x0 - 4, 3.5, &n == &notes.front());
        y += noteStep;
    }
}

}  // namespace

void SetLabelPageLayout(QPagedPaintDevice& device) {
    device.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

std::string PlanLabelJob(const sLabelJob& job, sLabelPlan& plan) { return PlanLabels(job, MeasureSymbol, plan); }

int RenderLabels(const sLabelJob& job, const sLabelPlan& plan, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    LabelPainter mm(painter);
    // The printer correction: scaled about the paper's corner, then moved.
    const sLabelTransform t = LabelTransformOf(job.adjust);
    // Each point becomes (sx·x + dx·K, sy·y + dy·K): it is scaled about the corner, then moved by
    // dx and dy in millimetres. With sx = 1.01 and dx = 0.5, a point 100 mm across lands at 101.5
    // mm.
    painter.setTransform(QTransform(t.sx, 0, 0, t.sy, t.dx * mm.K(), t.dy * mm.K()));
    if (job.calibrate) {
        DrawCalibration(mm, job);
        painter.end();
        return 1;
    }
    int page = 0;
    for (const auto& place : plan.places) {
        // The loop only moves forward: a place whose page is earlier than the current one is drawn
        // on the current page.
        for (; page < place.page; ++page) device.newPage();
        // save and restore keep one label's pen, font and brush from carrying over into the next.
        mm.Painter().save();
        DrawLabel(mm, plan.designs[place.item], job.sheet.SlotLeft(place.slot), job.sheet.SlotTop(place.slot));
        mm.Painter().restore();
    }
    painter.end();
    // The page count comes from the plan, not from the pages actually begun.
    return plan.pages;
}

bool RenderLabelsPdf(const sLabelJob& job, const std::string& path, sLabelCount* count, std::string* error) {
    if (!EnsureGuiApplication(error)) return false;
    sLabelPlan plan;
    std::string refused = PlanLabelJob(job, plan);
    if (!refused.empty()) {
        if (error) *error = refused;
        return false;
    }
    // Rendering into memory means a failed render or refused job leaves any existing file
    // untouched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Velmo"));
        writer.setTitle(job.calibrate ? QStringLiteral("ラベル較正ページ") : QStringLiteral("ラベル"));
        SetLabelPageLayout(writer);
        if (RenderLabels(job, plan, writer) == 0) {
            if (error) *error = "ラベルを描画できません。";
            return false;
        }
    }
    if (!WritePdfFile(buffer.data(), path, error)) return false;
    // count is set only when the file has been written.
    if (count) *count = {plan.Labels(), plan.pages};
    return true;
}
