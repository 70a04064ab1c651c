// TfrmSup: the procurement support window. Runs the explosion of the month
// (所要展開), lists the units and parts of the month with their need, stock,
// quantity to procure, packages and amounts, takes the stock of every row
// and saves, prints or writes the list to CSV. The frame (grid, bands,
// states, commands) is TfrmPlanFrame; the rules of the list are in
// supplylist.h and of the explosion in explosion.h (core).
#pragma once
#include "app/planning/planframe.h"

class TfrmSup : public TfrmPlanFrame {
    Q_OBJECT
public:
    explicit TfrmSup(QWidget* parent = nullptr);

    QCheckBox* chkUnit = nullptr;   // ﾕﾆｯﾄ
    QCheckBox* chkParts = nullptr;  // ﾊﾟｰﾂ
    QAction* actTenkai = nullptr;   // 所要展開, search state only
    // ラベル印刷: labels of the listed rows, one per package to order.
    QAction* actLabel = nullptr;

    // The explosion of the month of datD, under the progress window; the
    // status bar then names the month and the rows written. A refusal (stored
    // loop, value out of range) is shown and nothing written.
    void Explode();
    // Writes the stock typed into the grid to Supply (and the quantity to
    // procure from the need stored now); a row another user or an explosion
    // changed since the search refuses the save with a message.
    bool SaveSupply();
    void actLabelExecute();

protected:
    std::vector<PlanRow> SearchRows(bool unit, bool parts, const std::string& find,
                                    std::vector<PlanStamp>& stamps) override;
    // The month must be current: its last explosion read the plan stored
    // now (the data's own record, whichever desk or file).
    bool SearchAllowed() override;
    bool SaveRows() override { return SaveSupply(); }
    void PrintRows() override;
    // Column 3: the picture of the category (unit or parts).
    QIcon CellIcon(int row, int column) const override;
};
