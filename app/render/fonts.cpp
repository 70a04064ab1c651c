/*
 * Builds the fonts of one design family for labels and reports; before any such font is made, it
 * registers once which installed families Qt falls back to when a family is missing.
 */
#include "app/render/fonts.h"

#include <QStringList>

namespace {
const QString kDesignFamily = QStringLiteral("ＭＳ Ｐゴシック");
}

void InstallFontSubstitutions() {
    // A function-local static runs its initialiser only once, even across threads, so later calls
    // add no further substitutions.
    static const bool done = [] {
        QFont::insertSubstitutions(kDesignFamily, {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                                   {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
        return true;
    }();
    (void)done;
}

namespace {
QFont DesignFamilyFont(bool bold) {
    InstallFontSubstitutions();
    QFont f(kDesignFamily);
    f.setBold(bold);
    return f;
}
}  // namespace

QFont DesignFont(double pointSize, bool bold) {
    QFont f = DesignFamilyFont(bold);
    f.setPointSizeF(pointSize);
    return f;
}

QFont DesignPixelFont(int pixelSize, bool bold) {
    QFont f = DesignFamilyFont(bold);
    f.setPixelSize(pixelSize);
    return f;
}
