// What one window asks of another. A window includes this header instead of
// another window's unit, so the window units do not depend on each other's
// classes; only the main window, which opens them all, and windowcalls.cpp
// know them.
#pragma once
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "core/labels/labeljob.h"

class QWidget;
class clsDao;

// The program's one connection, owned by the main window.
clsDao& MainDao();
// The main window, for placing other windows beside it.
QWidget* MainWindow();

// The item dialog in view mode, shown modelessly beside the structure and
// planning windows.
bool ItemViewVisible();
// Shows the item: reloads the dialog when it is visible, else opens it in
// view mode and brings it to the front.
void ShowItemView(const QString& code);
void CloseItemView();

// The partner dialog, shown modally in the given mode for the partner of
// category kbn and the code. False when the user cancelled; else the code and
// category of the partner saved.
bool EditPartner(int mode, const QString& code, int kbn, QString* savedCode, int* savedKbn);

// ラベル印刷: the label window for the items, shown modally. fromSupply: the
// counts are the packages to order of the procurement support list.
void PrintLabels(const std::vector<sLabelItem>& items, bool fromSupply);

// 単価変更の影響 of an item, shown modally over the active window: the new
// costs as given (the texts of the item dialog's cost fields), else the
// item's own to be changed there. Nothing is written.
void ShowPriceImpact(const QString& code, const std::optional<std::array<QString, 4>>& costs);

// 変更履歴, shown modally over the active window: every change, or (code
// given) the changes of that item, of its plan and stock rows and of the
// lines where it is parent or child.
void ShowHistory(const QString& code);
