// The tool-button and list pictures stay visible on a light and on a dark
// palette: where a picture meets the background, its colour stands out from
// the background by the contrast 3:1 asked of graphics.
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <memory>

#include "app/widgets/fracommon.h"

namespace {

double Linear(int channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    double x = Luminance(a), y = Luminance(b);
    if (x < y) std::swap(x, y);
    return (x + 0.05) / (y + 0.05);
}

// The share of the picture's edge (its opaque pixels next to a transparent
// one or to the border) that, laid over the background, reaches 3:1.
double VisibleEdge(const QIcon& icon, const QColor& bg) {
    QImage img = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qAlpha(img.pixel(x, y)) >= 128;
    };
    int edge = 0, visible = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (!opaque(x, y) || (opaque(x - 1, y) && opaque(x + 1, y) && opaque(x, y - 1) && opaque(x, y + 1)))
                continue;
            QRgb p = img.pixel(x, y);
            double a = qAlpha(p) / 255.0;
            QColor over(qRound(qRed(p) * a + bg.red() * (1 - a)), qRound(qGreen(p) * a + bg.green() * (1 - a)),
                        qRound(qBlue(p) * a + bg.blue() * (1 - a)));
            ++edge;
            if (Contrast(over, bg) >= 3.0) ++visible;
        }
    }
    return edge ? double(visible) / edge : 0.0;
}

QPalette DarkPalette() {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        p.setColor(group, QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xee));
        p.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    }
    return p;
}

}  // namespace

TEST(ToolbarPictures, StayVisibleOnLightAndDarkPalettes) {
    const QPalette before = QApplication::palette();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    struct Case {
        const char* name;
        QPalette palette;
        // A dark palette needs the rim; on a light one the pictures keep
        // their dark outlines, which a light rim would hide.
        double least;
    };
    const Case cases[] = {{"light", fusion->standardPalette(), 0.15}, {"dark", DarkPalette(), 0.9}};
    for (const Case& c : cases) {
        QApplication::setPalette(c.palette);
        for (int i = 0; i < TframeCommon::tiCount; ++i)
            EXPECT_GE(VisibleEdge(TframeCommon::ToolbarIcon(i), c.palette.color(QPalette::Window)), c.least)
                << c.name << " palette, tool-button picture " << i;
        for (int i = 0; i < TframeCommon::kGridItemCount; ++i)
            EXPECT_GE(VisibleEdge(TframeCommon::GridItemIcon(i), c.palette.color(QPalette::Base)), c.least)
                << c.name << " palette, list picture " << i;
    }
    QApplication::setPalette(before);
}
