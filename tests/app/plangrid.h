// Driving the grid of a planning window (production plan, procurement
// support) as a user does: reading cells and typing into them key by key.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>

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
