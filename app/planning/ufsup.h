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
    // 発注予定表: the listed rows per supplier by order-by date.
    QAction* actSchedule = nullptr;
    // "期限切れ: n件": the listed rows whose order-by date has passed.
    QLabel* sbarOverdue = nullptr;

    // The explosion of the month of datD, under the progress window; the
    // status bar then names the month and the rows written. A refusal (stored
    // loop, value out of range) is shown and nothing written.
    void Explode();
    // Writes the stock typed into the grid to Supply (and the quantity to
    // procure from the need stored now); a row another user or an explosion
    // changed since the search refuses the save with a message.
    bool SaveSupply();
    void actLabelExecute();
    void actScheduleExecute();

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
    // 発注期限: a row ordered too late is drawn red, counted in the status
    // bar, and the column sorts the rows.
    QColor RowColor(int row) const override;
    void RowsShown() override;
    bool SortableColumn(int column) const override;
    // The CSV output holds 発注期限 only when its box is checked.
    QString CsvCheckBox() const override;
    bool CsvFileBytes(const std::string& path, bool checked, std::string& bytes, std::string& error) const override;

private:
    std::string today_;  // the day the rows were last drawn for ("yyyymmdd")
    // The codes in the order the search listed them: the schedule groups
    // the suppliers in that order whatever the grid is sorted by.
    std::vector<std::string> searchOrder_;
};
