// The Qt implementation of the platform layer, driven offscreen: a script
// plays the user on each modal window as it comes up, so no test waits on a
// dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/platform/qtplatform.h"
#include "tests/app/modalscript.h"
#include "tests/support/testutil.h"

namespace {

Qt::CursorShape CurrentOverride() {
    const QCursor* c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::BitmapCursor;  // BitmapCursor: none set
}

}  // namespace

TEST(QtPlatformBoxes, ErrorReportShowsTheMessageOnlyAndKeepsTheHourglassBalanced) {
    QtPlatform qt;
    qt.SetWaitCursor(true);
    qt.SetWaitCursor(true);  // nested sections
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::CursorShape during = Qt::BitmapCursor;
    {
        ModalScript script({[&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            during = CurrentOverride();
            box->accept();
        }});
        qt.ErrorReport("EDaoError", "テーブル 'MasItem' の列 'CD' に 20 文字を超える値は入りません。");
    }
    EXPECT_EQ(title, "アプリケーション エラー");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, "テーブル 'MasItem' の列 'CD' に 20 文字を超える値は入りません。")
        << "no internal class name in the user's box";
    EXPECT_EQ(during, Qt::ArrowCursor) << "the user answers the box with the normal pointer";
    EXPECT_EQ(CurrentOverride(), Qt::WaitCursor) << "the work goes on under the hourglass";
    qt.SetWaitCursor(false);
    EXPECT_EQ(CurrentOverride(), Qt::WaitCursor);
    qt.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtPlatformBoxes, QuestionHasItsDefaultButtonAndTitle) {
    QtPlatform qt;
    for (bool defaultYes : {true, false}) {
        QString title, def;
        ModalScript script({[&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            def = box->defaultButton()->text();
            box->defaultButton()->click();  // Enter
        }});
        EXPECT_EQ(qt.Question("2024年05月の計画を保存しますか？", "Velmo", defaultYes), defaultYes);
        EXPECT_EQ(title, "Velmo");
        EXPECT_EQ(def, defaultYes ? "はい(&Y)" : "いいえ(&N)");
    }
}

TEST(QtPlatformFiles, SaveAddsTheExtensionAndAsksBeforeOverwriting) {
    QtPlatform qt;
    TempDir dir;
    WriteText(dir.File("plan.csv"), "keep");
    FileDialogOptions o;
    o.title = "CSVﾌｧｲﾙ保存";
    o.filter = "CSVﾌｧｲﾙ|*.csv|全てのﾌｧｲﾙ|*.*";
    o.defaultExt = "csv";
    o.overwritePrompt = true;
    o.initialPath = QString::fromStdString(dir.Path());

    auto choose = [](const std::string& path) {
        return [path](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // The name box as the user types it: selectFile alone may lose
            // to the dialog's folder model, which loads in the background.
            dlg->selectFile(QString::fromStdString(path));
            if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QString::fromStdString(path));
            static_cast<QDialog*>(dlg)->accept();  // the dialog's own check of the name runs
        };
    };
    QString question;
    {
        // "plan" names the existing plan.csv: asked, No; then a new name.
        ModalScript script({choose(dir.File("plan")),
                            [&](QWidget* w) {
                                auto* box = qobject_cast<QMessageBox*>(w);
                                ASSERT_NE(box, nullptr);
                                question = box->text();
                                EXPECT_EQ(box->defaultButton()->text(), "いいえ(&N)");
                                box->defaultButton()->click();
                            },
                            choose(dir.File("plan2"))});
        EXPECT_EQ(qt.SaveFileName(o), QString::fromStdString(dir.File("plan2.csv")));
    }
    EXPECT_EQ(question, "plan.csv は既に存在します。\n上書きしますか？");
    EXPECT_EQ(ReadText(dir.File("plan.csv")), "keep");

    // Without the prompt an existing file is taken as it is; cancel gives "".
    o.overwritePrompt = false;
    {
        ModalScript script({choose(dir.File("plan.csv"))});
        EXPECT_EQ(qt.SaveFileName(o), QString::fromStdString(dir.File("plan.csv")));
    }
    {
        ModalScript script({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        EXPECT_EQ(qt.SaveFileName(o), QString());
    }
    // With the workbook filter chosen, a name without an extension gets .xlsx.
    o.filter = "CSVﾌｧｲﾙ|*.csv|Excelﾌｧｲﾙ|*.xlsx|全てのﾌｧｲﾙ|*.*";
    {
        ModalScript script({[&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->selectNameFilter(QStringLiteral("Excelﾌｧｲﾙ (*.xlsx)"));
            choose(dir.File("book"))(w);
        }});
        EXPECT_EQ(qt.SaveFileName(o), QString::fromStdString(dir.File("book.xlsx")));
    }
}

TEST(QtPlatformModal, PlainWindowIsWaitedForUntilHidden) {
    QtPlatform qt;
    QWidget window;
    window.setWindowTitle("構成表");
    bool ran = false;
    {
        ModalScript script({[&](QWidget* w) {
            EXPECT_EQ(w, &window);
            ran = true;
            w->hide();
        }});
        qt.ShowModal(&window);
    }
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
}

namespace {

// A window that asks before closing, as the planning windows do: a refused
// close keeps it open.
class RefusingWindow : public QWidget {
public:
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
};

}  // namespace

TEST(QtPlatformModal, ARefusedCloseKeepsTheWindowModalUntilItIsReallyHidden) {
    QtPlatform qt;
    QWidget main;  // the main window under the modal one
    auto* find = new QLineEdit(&main);
    main.show();
    RefusingWindow window;
    bool visibleWhenRefused = false;
    {
        ModalScript script({[&](QWidget* w) {
            EXPECT_EQ(w, &window);
            // Closed by the window manager; the window says no.
            w->close();
            visibleWhenRefused = w->isVisible();
            // Minimised and shown again: no end either.
            w->showMinimized();
            w->showNormal();
            Later([&] {
                window.refuse = false;
                window.close();
            });
        }});
        qt.ShowModal(&window);
        EXPECT_EQ(script.Left(), 0u) << "the modal loop ended while the window was still open";
    }
    EXPECT_TRUE(visibleWhenRefused);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "nothing blocks the main window";
    // The main window takes keys from the window system again.
    find->setFocus();
    QTest::keyClick(main.windowHandle(), Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(main.windowHandle(), Qt::Key_1, Qt::NoModifier);
    EXPECT_EQ(find->text(), QString("a1"));
}

TEST(QtPlatformBoxes, TheFocusIsBackWhereItWasAfterABoxCloses) {
    QtPlatform qt;
    QWidget window;
    new QLineEdit(&window);  // takes the focus when the window is activated afresh
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    // Another window took the activation while the box was up (the progress
    // window of a save does so).
    QWidget other;
    {
        ModalScript script({[&](QWidget* w) {
                                other.show();
                                other.activateWindow();
                                static_cast<QMessageBox*>(w)->accept();
                            },
                            [&](QWidget* w) {
                                other.show();
                                other.activateWindow();
                                static_cast<QMessageBox*>(w)->defaultButton()->click();
                            }});
        qt.Info("生産ﾃﾞｰﾀを更新しました。", "情報");
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        EXPECT_EQ(QApplication::focusWidget(), second);
        qt.Question("生産ﾃﾞｰﾀを更新しますか？\n", "Velmo", false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
        EXPECT_EQ(QApplication::focusWidget(), second);
    }
}
