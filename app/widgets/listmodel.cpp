/*
 * Holds the rows of a report list and shows them in a table view. Rows are either held in rows_ or
 * asked of a ListRowSource as they are painted; a source replaces the held rows and the other way
 * round. SetRows, SetSource and Sort all go through SortRowsOrSource, so held and sourced rows
 * sort the same way. TListView owns one TListModel, keeps every row the same height, and reports
 * selection changes through one signal, selectionChangedRows.
 */
#include "app/widgets/listmodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

#include "app/widgets/fracommon.h"
#include "common/formats/sjis.h"
#include "core/records/listsort.h"

// Row images default to the shared grid images until SetIconProvider replaces them.
TListModel::TListModel(QObject* parent) : QAbstractTableModel(parent), iconFor_(TframeCommon::GridItemIcon) {}

void TListModel::SetColumns(const QStringList& captions) {
    beginResetModel();
    captions_ = captions;
    endResetModel();
}

// Columns not set yet are padded with left alignment, so any column index can be set first.
// Vertical centring is always added: asking for Qt::AlignRight gives right and centred.
void TListModel::SetColumnAlignment(int column, Qt::Alignment alignment) {
    while (alignments_.size() <= column) alignments_.append(Qt::AlignLeft | Qt::AlignVCenter);
    alignments_[column] = alignment | Qt::AlignVCenter;
}

// Drops the source as well, so Count() is 0 afterwards whichever kind of rows were shown.
void TListModel::Clear() {
    beginResetModel();
    rows_.clear();
    source_.reset();
    endResetModel();
}

// Rows shown sorted are sorted while the model is reset: the view then takes
// them in one piece instead of moving every row of a long list again.
void TListModel::SetRows(std::vector<ListRow> rows, int sortColumn) {
    beginResetModel();
    rows_ = std::move(rows);
    source_.reset();
    // Runs inside the reset, after rows_ or source_ is in place, because Count() reads whichever
    // one is current.
    SortRowsOrSource(sortColumn);
    endResetModel();
}

void TListModel::SetSource(std::unique_ptr<ListRowSource> source, int sortColumn) {
    beginResetModel();
    // The held rows go, so Count(), Text() and data() read only the source from here on.
    rows_.clear();
    source_ = std::move(source);
    SortRowsOrSource(sortColumn);
    endResetModel();
}

// 0 or an empty list gives no order, and the callers take this to mean nothing moved. Otherwise
// the held rows are sorted with a key that is a column's text, or an empty string past the row's
// last text.
std::vector<size_t> TListModel::SortRowsOrSource(int sortColumn) {
    if (sortColumn == 0 || Count() == 0) return {};
    if (source_) return source_->Sort(sortColumn);
    return SortRows(rows_, sortColumn, [](const ListRow& r, int column) {
        return column < r.texts.size() ? r.texts[column].toStdString() : std::string();
    });
}

ListRow TListModel::Row(int i) const {
    // A held row is returned as a copy; MutableRow gives the row in place.
    if (!source_) return rows_[static_cast<size_t>(i)];
    ListRow r = source_->Look(i);
    // Look gives the row without its texts, so one text is added for each caption column, from the
    // source.
    for (int c = 0; c < columnCount(); ++c) r.texts << source_->Text(i, c);
    return r;
}

QString TListModel::Text(int row, int column) const {
    if (source_) return source_->Text(row, column);
    const QStringList& texts = rows_[static_cast<size_t>(row)].texts;
    return column < texts.size() ? texts[column] : QString();
}

void TListModel::AddRow(ListRow row) {
    int n = Count();
    // Appends at the end unsorted; the caller sorts again if the order matters.
    beginInsertRows(QModelIndex(), n, n);
    rows_.push_back(std::move(row));
    endInsertRows();
}

// Covers every column of the row, since any cell's text, colour or image may have changed.
void TListModel::RowChanged(int i) { emit dataChanged(index(i, 0), index(i, columnCount() - 1)); }

void TListModel::Sort(int sortColumn) {
    if (sortColumn == 0 || Count() == 0) return;
    // A layout change, not a reset, so the selection and the current row survive the sort.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selected rows and the current row move with their rows: the new place
    // of every row, when some row is held (the order goes before the rows
    // are moved).
    QModelIndexList from = persistentIndexList();
    std::vector<int> newRow;
    {
        std::vector<size_t> order = SortRowsOrSource(sortColumn);
        if (!from.isEmpty()) {
            newRow.resize(order.size());
            // Inverts the order. order[i] is the old place of the row now at i. With order
            // {2,0,1}, the row at 2 goes to 0, the row at 0 goes to 1 and the row at 1 goes to 2,
            // so newRow is {1,2,0}.
            for (size_t i = 0; i < order.size(); ++i) newRow[order[i]] = static_cast<int>(i);
        }
    }
    QModelIndexList to;
    to.reserve(from.size());
    // newRow is filled only when from is non-empty, and only then does this loop run.
    for (const QModelIndex& i : from) to << index(newRow[static_cast<size_t>(i.row())], i.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TListModel::SetSortMark(int sortColumn) {
    // The sign gives the direction and the magnitude the column plus one: 3 marks column 2
    // ascending, -1 marks column 0 descending, and 0 gives -1, which matches no section.
    markColumn_ = sortColumn == 0 ? -1 : std::abs(sortColumn) - 1;
    markDescending_ = sortColumn < 0;
    // All headers are refreshed, so the old mark goes away along with the new one appearing.
    if (!captions_.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(captions_.size()) - 1);
}

int TListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int TListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
    // Guards against a view asking for a row past Count() after the source has shrunk.
    if (!index.isValid() || index.row() >= Count()) return {};
    switch (role) {
        case Qt::DisplayRole: return Text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            if (index.column() < alignments_.size()) return QVariant::fromValue(alignments_[index.column()]);
            return {};
        case Qt::DecorationRole:
        case Qt::ForegroundRole:
        // Only these roles need the row's look. The switch returns early for the rest, so a
        // source's Look is not asked for them.
        case Qt::UserRole: break;
        default: return {};
    }
    // A row from a source gives its look for the role asked; a held row is
    // read in place.
    ListRow look;
    if (source_) look = source_->Look(index.row());
    const ListRow& r = source_ ? look : rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DecorationRole:
            if (index.column() == 0 && r.image >= 0 && iconFor_) return iconFor_(r.image);
            return {};
        case Qt::ForegroundRole:
            // Dimming wins over a row colour.
            if (r.dimmed) return QColor(Qt::gray);
            if (r.color.isValid()) return r.color;
            return {};
        // Qt::UserRole gives the row's value.
        default: return r.data;
    }
}

QVariant TListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= captions_.size()) return {};
    if (role == Qt::DisplayRole) return captions_[section];
    if (role == Qt::TextAlignmentRole && section < alignments_.size()) return QVariant::fromValue(alignments_[section]);
    // The sort mark always uses the shared grid images 3 and 4, not the icon provider.
    if (role == Qt::DecorationRole && section == markColumn_)
        return TframeCommon::GridItemIcon(markDescending_ ? 4 : 3);
    return {};
}

TListView::TListView(QWidget* parent) : QTableView(parent), model_(new TListModel(this)) {
    setModel(model_);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);  // Tab leaves the list, as it leaves any list
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SetRowHeight();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setHighlightSections(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(10);
    connect(header(), &QHeaderView::sectionClicked, this, &TListView::columnClicked);
    // A model reset clears the selection without selectionChanged, so the reset is reported as a
    // selection change too.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChangedRows(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { emit selectionChangedRows(); });
}

void TListView::SetRowHeight() {
    // A line of text or a row image, whichever is taller, with the margins
    // a list row has.
    int h = std::max(fontMetrics().height(), iconSize().isValid() ? iconSize().height() : 16);
    // Lowered first so the style's minimum cannot raise the default size set next.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(std::max(h, 16) + 4);
}

void TListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) SetRowHeight();
    QTableView::changeEvent(event);
}

QModelIndex TListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = currentIndex();
    int column = current.isValid() ? current.column() : 0;
    switch (action) {
        case MoveHome: return model_->Count() ? model_->index(0, column) : QModelIndex();
        case MoveEnd: return model_->Count() ? model_->index(model_->Count() - 1, column) : QModelIndex();
        case MoveLeft:
        case MoveRight: {
            QScrollBar* bar = horizontalScrollBar();
            // The current cell stays where it is, and the view scrolls one step to the side.
            bar->setValue(bar->value() + (action == MoveLeft ? -1 : 1) * bar->singleStep());
            return current;
        }
        default: return QTableView::moveCursor(action, modifiers);
    }
}

void TListView::SetColumnWidths(const QList<int>& widths) {
    for (int i = 0; i < widths.size(); ++i) setColumnWidth(i, std::max(10, widths[i]));
}

QList<int> TListView::ColumnWidths() const {
    QList<int> out;
    for (int i = 0; i < model_->columnCount(); ++i) out << columnWidth(i);
    return out;
}

QList<int> TListView::SelectedRows() const {
    QList<int> rows;
    // selectedRows lists the rows in the order they were selected, so they are sorted into list
    // order.
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TListView::SelectRow(int row, bool clearOthers) {
    if (row < 0 || row >= model_->Count()) return;
    auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (clearOthers) flags |= QItemSelectionModel::Clear;
    selectionModel()->select(model_->index(row, 0), flags);
    // NoUpdate makes the row current without touching the selection just set.
    selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    scrollTo(model_->index(row, 0));
}
