// Driving the grid of a planning window (production plan, procurement
// support) as a user does: reading cells and typing into them key by key.
#pragma once
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include "app/planning/planframe.h"

// The text of a cell, "<none>" when the cell has no item.
inline QString GridCell(const TfrmPlanFrame* w, int row, int column) {
    const QTableWidgetItem* item = w->grMain->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// The first columns texts of a row.
inline QStringList GridRow(const TfrmPlanFrame* w, int row, int columns) {
    QStringList out;
    for (int c = 0; c < columns; ++c) out << GridCell(w, row, c);
    return out;
}

// Opens the in-cell editor, empties it and types the text key by key; then
// moves on (the editor closes) unless stay.
inline void TypeInCell(TfrmPlanFrame* w, int row, int column, const QString& text, bool stay = false) {
    w->EndCellEdit();
    w->grMain->setCurrentCell(row, column);
    w->grMain->editItem(w->grMain->item(row, column));
    QLineEdit* e = w->grMain->Editor();
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
    for (QChar ch : text) {
        QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(e, &k);
    }
    if (!stay) w->EndCellEdit();
}

// The window on screen and active, so that keys go where the focus is.
inline void ShowForKeys(QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Keys as the window system delivers them: each to the window's focus widget
// (the grid, or the cell's editor once one is open). A script is a list of
// words: a key name ("Enter", "S-Enter", "Tab", "S-Tab", "Left", "Right",
// "Up", "Down", "F2", "Esc", "Bksp", "KpEnter", "PgUp", "PgDown") or digits
// and letters typed one by one.
inline void Keys(QWidget* window, const QString& script) {
    struct Named {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    static const Named named[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier},      {"S-Enter", Qt::Key_Return, Qt::ShiftModifier},
        {"KpEnter", Qt::Key_Enter, Qt::KeypadModifier}, {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"S-Tab", Qt::Key_Backtab, Qt::ShiftModifier},  {"Left", Qt::Key_Left, Qt::NoModifier},
        {"Right", Qt::Key_Right, Qt::NoModifier},       {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},         {"F2", Qt::Key_F2, Qt::NoModifier},
        {"Esc", Qt::Key_Escape, Qt::NoModifier},        {"Bksp", Qt::Key_Backspace, Qt::NoModifier},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier},       {"PgDown", Qt::Key_PageDown, Qt::NoModifier},
    };
    for (const QString& word : script.split(' ', Qt::SkipEmptyParts)) {
        bool found = false;
        for (const auto& n : named) {
            if (word != QLatin1String(n.name)) continue;
            QTest::keyClick(window->windowHandle(), n.key, n.mods);
            found = true;
        }
        if (found) continue;
        for (QChar ch : word) {
            char c = ch.toLatin1();
            ASSERT_TRUE(c != 0) << word.toStdString();
            QTest::keyClick(window->windowHandle(), c);
        }
    }
}
