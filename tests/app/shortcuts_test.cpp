// Every caption that shows a shortcut letter ("閉じる(X)", "検索(S)") answers
// Alt and that letter in its window, in every window of the program.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>

#include "app/dialogs/ufconnect.h"
#include "app/dialogs/ufmsg.h"
#include "app/dialogs/ufversion.h"
#include "app/exchange/ufinpexp.h"
#include "app/master/ufiment.h"
#include "app/master/ufmastori.h"
#include "app/master/ufset.h"
#include "app/master/uftori.h"
#include "app/planning/uforder.h"
#include "app/planning/ufsup.h"
#include "app/shell/globals.h"
#include "app/structure/ufcompare.h"
#include "app/structure/ufcopystruct.h"
#include "app/structure/ufimpact.h"
#include "app/structure/ufparentse.h"
#include "app/structure/ufparts.h"
#include "app/structure/ufreplace.h"
#include "app/structure/ufstsedit.h"
#include "tests/app/mainwindow_fixture.h"

namespace {

// Takes the shortcut events of the widgets it watches and records them: the
// key reached its caption, and no command runs.
class ShortcutCatcher : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Shortcut) return false;
        reached[o].push_back(static_cast<QShortcutEvent*>(e)->key());
        return true;
    }
    std::map<QObject*, std::vector<QKeySequence>> reached;
};

struct ShownCaption {
    QWidget* owner;  // the widget that shows it and answers its key
    QString text;
};

// The captions a window shows, on the widgets that can be used: buttons,
// group boxes, labels that name a box, the menus of the menu bar.
std::vector<ShownCaption> CaptionsOf(QWidget* window) {
    std::vector<ShownCaption> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->window() != window) continue;
        if (auto* t = qobject_cast<QToolButton*>(w)) {
            // A tool bar's own button for an action shows the action's caption
            // when the bar shows texts (else its hint); a button of its own
            // stands for its action.
            auto* bar = qobject_cast<QToolBar*>(t->parentWidget());
            bool barsOwn = bar && t->defaultAction() && bar->widgetForAction(t->defaultAction()) == t;
            if (barsOwn && bar->toolButtonStyle() != Qt::ToolButtonIconOnly)
                out.push_back({t, t->text()});
            else if (!barsOwn)
                out.push_back({t, t->defaultAction() ? t->defaultAction()->text() : t->text()});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            out.push_back({b, b->text()});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            out.push_back({g, g->title()});
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) {
            out.push_back({l, l->text()});
        } else if (auto* m = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : m->actions())
                if (a->isVisible() && a->isEnabled()) out.push_back({m, a->text()});
        }
    }
    return out;
}

// The key a caption shows as its shortcut: the letter in parentheses that
// the user reads ("閉じる(X)"), whether or not the caption marks it with
// '&' as its shortcut; 0 when it shows none.
int ShownKey(const QString& caption) {
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    static const QRegularExpression letter(QStringLiteral("\\(([A-Z0-9])\\)"));
    QRegularExpressionMatch m = letter.match(shown.toUpper());
    return m.hasMatch() ? Qt::Key_0 + (m.captured(1)[0].unicode() - u'0') : 0;
}

class Shortcuts : public MainWindowTest {};

}  // namespace

TEST_F(Shortcuts, EveryCaptionWithAShortcutLetterAnswersItsKey) {
    Start();
    std::vector<std::unique_ptr<QWidget>> made;
    auto own = [&](QWidget* w) {
        made.emplace_back(w);
        return w;
    };
    const std::vector<std::pair<const char*, QWidget*>> windows = {
        {"frmItem", frmItem},
        {"frmMasItem", frmMasItem},
        {"frmParts", frmParts},
        {"frmSet", frmSet},
        {"frmTori", frmTori},
        {"frmStrEdit", frmStrEdit},
        {"frmMasTori", frmMasTori},
        {"frmParentSe", frmParentSe},
        {"frmInpExp", frmInpExp},
        {"frmMsg", frmMsg},
        {"frmVersion", frmVersion},
        {"frmOrder", frmOrder},
        {"frmSup", frmSup},
        {"構成比較", own(new TfrmCompare(frmItem))},
        {"一括置換", own(new TfrmReplace(frmItem))},
        {"構成コピー", own(new TfrmCopyStruct(frmItem))},
        {"ｻｰﾊﾞｰに接続", own(new TfrmConnect(frmItem))},
        {"単価変更の影響", own(new TfrmImpact(frmItem))},
    };
    int checked = 0;
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        window->show();
        QApplication::setActiveWindow(window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ShortcutCatcher catcher;
        std::vector<ShownCaption> captions = CaptionsOf(window);
        std::map<int, int> sharing;  // key -> captions that show it
        for (const auto& c : captions) {
            c.owner->installEventFilter(&catcher);
            if (int key = ShownKey(c.text)) ++sharing[key];
        }
        for (const auto& c : captions) {
            int key = ShownKey(c.text);
            if (!key) continue;
            SCOPED_TRACE(c.text.toStdString());
            ++checked;
            // Captions that share a letter take the key in turn.
            catcher.reached.clear();
            for (int i = 0; i < sharing[key]; ++i) QTest::keyClick(window, static_cast<Qt::Key>(key), Qt::AltModifier);
            EXPECT_FALSE(catcher.reached[c.owner].empty()) << "Alt+" << QKeySequence(key).toString().toStdString();
        }
        window->hide();
    }
    EXPECT_GT(checked, 30);
}
