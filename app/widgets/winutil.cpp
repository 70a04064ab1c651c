/*
 * Helpers shared by the program's windows: whether a window has been shown, writing settings at
 * exit, command actions and buttons, window placement and saved sizes, and asking for a file to
 * write a report PDF to. Window sizes and positions live in the PREFORM section of the application
 * settings under a per-window prefix. Exit writes report a settings error at most once until
 * ResetSettingsAtExit.
 */
#include "app/widgets/winutil.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "app/platform/platform.h"
#include "app/render/reportpdf.h"
#include "common/verror.h"

namespace {
// Shared by every SaveSettingsAtExit call, so many windows saving at exit give one message.
bool g_exitWriteReported = false;

const char* const kShownProperty = "velmoShown";

// Marks its window shown at the window's first showing.
class ShownNote : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) o->setProperty(kShownProperty, true);
        // Returns false so the Show event still reaches the window.
        return false;
    }
};

}  // namespace

void NoteWhenShown(QWidget* w) {
    w->setProperty(kShownProperty, false);
    // The filter is parented to the window and goes with it.
    w->installEventFilter(new ShownNote(w));
}

bool WasShown(const QWidget* w) {
    QVariant v = w->property(kShownProperty);
    // A window never passed to NoteWhenShown counts as shown.
    return !v.isValid() || v.toBool();
}

void ResetSettingsAtExit() { g_exitWriteReported = false; }

bool SaveSettingsAtExit(const std::function<void()>& write) {
    bool& reported = g_exitWriteReported;
    try {
        write();
        return true;
    } catch (const SettingsError& e) {
        if (!reported) {
            reported = true;
            Platform().Info(QString::fromUtf8(e.what()) + "\n" +
                            QStringLiteral("ｳｨﾝﾄﾞｳの配置と開いているﾃﾞｰﾀﾌｧｲﾙは次回の起動に引き継がれません。\n"));
        }
    }
    return false;
}

QAction* CommandAction(QWidget* window, const QString& caption, std::function<void()> run) {
    auto* a = new QAction(caption, window);
    // The window is the connection's context, so the command stops running once the window is
    // gone.
    QObject::connect(a, &QAction::triggered, window, [run = std::move(run)] { RunCommand(run); });
    return a;
}

QPushButton* ActionButton(QWidget* dialog, QAction* action) {
    auto* b = new QPushButton(action->text(), dialog);
    // Keeps the button from taking Enter as the dialog's default button when it has focus.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

void KeepShortcutLetter(QAction* a) {
    // As the caption a button takes by itself, "..." left out, but with the
    // shortcut letter.
    QString text = a->text();
    text.remove(QStringLiteral("..."));
    // An icon text set explicitly keeps the "&" of the shortcut letter: "&Open..." gives "&Open".
    a->setIconText(text.trimmed());
}

void CenterWindow(QWidget* w) {
    QWidget* p = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    // Centres over the parent's window when it is visible. Otherwise it centres on the window's
    // screen, or on the primary screen when the window has none.
    QRect area = p && p->isVisible() ? p->frameGeometry()
                                     : (w->screen() ? w->screen()->availableGeometry()
                                                    : QGuiApplication::primaryScreen()->availableGeometry());
    QRect g = w->frameGeometry();
    g.moveCenter(area.center());
    w->move(g.topLeft());
}

void LoadFormGeometry(QWidget* w, const QString& prefix, int designWidth, int designHeight) {
    IniFile ini = AppSettings();
    std::string p = ToStd(prefix);
    int width = ini.ReadInteger("PREFORM", p + "WIDTH", designWidth);
    int height = ini.ReadInteger("PREFORM", p + "HEIGHT", designHeight);
    // Sizes under 50 or over 10000 are taken as unusable and fall back to the design size.
    if (width < 50 || width > 10000) width = designWidth;
    if (height < 50 || height > 10000) height = designHeight;
    w->resize(width, height);
    CenterWindow(w);
}

void SaveFormGeometry(QWidget* w, const QString& prefix) {
    std::string p = ToStd(prefix);
    // Width and height come from the geometry without the frame, while TOP and LEFT come from x()
    // and y(), which include it.
    QRect g = w->geometry();
    AppSettings().WriteStrings("PREFORM", {{p + "WIDTH", std::to_string(g.width())},
                                           {p + "HEIGHT", std::to_string(g.height())},
                                           {p + "TOP", std::to_string(w->y())},
                                           {p + "LEFT", std::to_string(w->x())}});
}

QString AskSaveFile(const QString& title, const QString& filter, const QString& defaultExt) {
    FileDialogOptions o;
    o.title = title;
    o.filter = filter;
    o.defaultExt = defaultExt;
    o.overwritePrompt = true;
    return Platform().SaveFileName(o);
}

void WriteReportPdfAsked(const ReportSnapshot& report) {
    QString path =
        AskSaveFile(QStringLiteral("PDF出力"), QStringLiteral("PDFﾌｧｲﾙ|*.pdf|全てのﾌｧｲﾙ|*.*"), QStringLiteral("pdf"));
    // An empty path means the dialog was cancelled, so nothing is written and nothing is reported.
    if (path.isEmpty()) return;
    std::string error;
    WaitCursor wait;
    if (!RenderReportPdf(report, path.toStdString(), &error)) {
        // A failed render reports the error text from RenderReportPdf instead of the written
        // message.
        Platform().Info(QString::fromStdString(error));
        return;
    }
    Platform().Info(PdfWrittenMessage(path));
}
