/*
 * Holds the one installed platform, with Platform() ending the program when none is set, and
 * routes the data store's messages to it; around it stand the focus keeper, the help page opener
 * and the command boundary, which turns any escaping exception into an error report.
 */
#include "app/platform/platform.h"

#include <QApplication>
#include <exception>

#include "common/installpaths.h"
#include "common/verror.h"
#include "datastore/notify.h"

namespace {
IPlatform* g_platform = nullptr;
}

IPlatform& Platform() {
    if (!g_platform) std::terminate();  // installed by main() and by the test setup
    return *g_platform;
}

void SetPlatform(IPlatform* platform) {
    g_platform = platform;
    if (!platform) {
        // Cleared so the data store no longer calls into Platform(), which would terminate.
        SetDataStoreNotifier({});
        return;
    }
    // The handlers call Platform() when they run, so they reach whichever platform is installed
    // then.
    SetDataStoreNotifier({[](const std::string& text) { Platform().Info(QString::fromStdString(text)); },
                          [](const std::string& kind, const std::string& message) {
                              Platform().ErrorReport(QString::fromStdString(kind), QString::fromStdString(message));
                          },
                          nullptr});
}

KeepFocus::KeepFocus() : widget_(QApplication::focusWidget()) {}

KeepFocus::~KeepFocus() {
    QWidget* w = widget_;
    // widget_ is a QPointer, so a widget deleted meanwhile reads null here.
    if (!w || !w->isVisible() || !w->isEnabled()) return;
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

void OpenHelpPage() {
    QString page = QString::fromStdString(HelpPagePath());
    if (Platform().ShellOpen(page)) return;
    Platform().Info(QStringLiteral("ﾍﾙﾌﾟのﾍﾟｰｼﾞを開けませんでした。\n") + page +
                    QStringLiteral("\nﾍﾟｰｼﾞが見つからないか、ﾍﾟｰｼﾞを開くﾌﾟﾛｸﾞﾗﾑ(ﾌﾞﾗｳｻﾞ)がありません。\n"));
}

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const VelmoError& e) {
        Platform().ErrorReport(QString::fromStdString(e.Kind()), QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        // Reported with a fixed message, not the exception's text.
        Platform().ErrorReport(QStringLiteral("EOutOfMemory"), QStringLiteral("メモリが不足しています。"));
    } catch (const std::exception& e) {
        Platform().ErrorReport(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    } catch (...) {
        Platform().ErrorReport(QStringLiteral("Exception"), QStringLiteral("不明なエラーが発生しました。"));
    }
    return false;
}
