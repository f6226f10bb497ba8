/*
 * Shows a dataset as a table in which the dataset decides the current row and m_column holds the
 * current column. Model signals lead to syncCurrentIndex, which puts that pair into the view's
 * selection, and moves the view makes by itself are put back the same way. At most one cell editor
 * is tracked in m_editor; it is closed when its row or the columns change, and its text is written
 * when the model asks for data.
 */
#include "controls/db_grid.h"

#include "controls/grid_editor.h"
#include "controls/lookup_popup.h"
#include "prompts/user_action.h"

#include <QApplication>
#include <QTimer>

using gridrules::isEditing;

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DatasetTableModel(this)), m_delegate(new DBGridDelegate(this)),
      m_popup(new LookupPopup(this))
{
    setVerticalHeader(new DBGridIndicator(this));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(8);

    applyColumnWidths();

    connect(m_model, &DatasetTableModel::currentRowChanged, this, [this](int row) {
        // An editor on another row must go before the selection moves; one already on the new row
        // stays open.
        if (m_editor && (!m_editor->index.isValid() || m_editor->index.row() != row))
            discardEditor();
        syncCurrentIndex();
    });
    connect(m_model, &DatasetTableModel::rowsChanged, this, [this] {
        // A cancelled record takes the typed text with it.
        db::Dataset *ds = m_model->dataset();
        // An editor the user has not typed in stays open here, even when the dataset is not
        // editing.
        if (m_editor && m_editor->userModified && !isEditing(ds))
            discardEditor();
    });
    connect(m_model, &DatasetTableModel::columnsChanged, this, [this] {
        discardEditor();
        // The old column number may now mean another field, so it is reset before the widths and
        // the selection use it.
        m_column = firstVisualColumn();
        applyColumnWidths();
        syncCurrentIndex();
    });
    // Structural changes close the editor first, so the view never keeps an
    // editor for a row that went away.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // With rows 3 to 5 going, an editor on row 4 is closed and one on row 7 stays.
        if (m_editor && (!m_editor->index.isValid() || (m_editor->index.row() >= first && m_editor->index.row() <= last)))
            discardEditor();
    });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { discardEditor(); });
    m_model->onUpdateData = [this] { writeEditor(); };

    connect(m_popup, &LookupPopup::chosen, this, [this](const QVariant &key, int) { lookupChosen(key); });
    connect(m_popup, &LookupPopup::closed, this, [this] {
        if (m_editor && isVisible())
            m_editor->setFocus();
    });
    // Either widget is null when the application gains or loses the focus, and a dialog has
    // another window; neither counts as leaving the grid.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, reporting([this](QWidget *old, QWidget *now) {
        if (old && now && isOwnWidget(old) && !isOwnWidget(now) && now->window() == window())
            focusLeftGrid();
    }));
}

DBGrid::~DBGrid()
{
    // The base destructors still delete child widgets and the model, which can raise signals after
    // this class's members are gone. Callbacks are therefore cut first, and the data source is
    // released last, when its notices no longer reach the grid.
    disconnect(m_focusConnection);
    m_model->onUpdateData = nullptr;
    disconnect(m_model, nullptr, this, nullptr);
    m_model->setDataSource(nullptr);
}

void DBGrid::setDataSource(db::DataSource *source)
{
    m_model->setDataSource(source);
}

db::DataSource *DBGrid::dataSource() const
{
    return m_model->dataSource();
}

db::Field *DBGrid::currentField() const
{
    return m_model->fieldAt(m_column);
}

QLineEdit *DBGrid::cellEditor() const
{
    return m_editor.data();
}

QToolButton *DBGrid::dropDownButton() const
{
    return m_editor ? m_editor->button : nullptr;
}

bool DBGrid::isEditorModified() const
{
    return m_editor && m_editor->userModified;
}

bool DBGrid::isOwnWidget(const QWidget *w) const
{
    // isAncestorOf stops at window borders, so a child shown as its own window is not counted.
    return w && (w == this || isAncestorOf(w));
}

// ---------------------------------------------------------------- columns

int DBGrid::defaultColumnWidth(int column) const
{
    const db::Field *f = m_model->fieldAt(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    const QFontMetrics fm(font());
    // The wider of data and title wins: 10 characters at 7 pixels give 74, a 60 pixel title with
    // margins of 4 gives 72, so the column gets 74.
    const int data = f->displayWidth() * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    const QHeaderView *titles = horizontalHeader();
    const int margin = titles->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles);
    const int title = titles->fontMetrics().horizontalAdvance(f->displayLabel()) + 2 * margin + 4;
    return std::max(data, title);
}

void DBGrid::applyColumnWidths()
{
    const QFontMetrics fm(font());
    const int rowHeight = fm.height() + 4;
    // The minimum is only ever lowered, so that it does not exceed the row height; a font 15
    // pixels high gives rows of 19.
    verticalHeader()->setMinimumSectionSize(std::min(verticalHeader()->minimumSectionSize(), rowHeight));
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // Widths the user dragged are overwritten too, also after a font change.
    for (int c = 0; c < m_model->columnCount(); ++c)
        horizontalHeader()->resizeSection(c, defaultColumnWidth(c));
}

int DBGrid::firstVisualColumn() const
{
    // Titles can be dragged, so position and model column differ: with column 2 moved to the front
    // this returns 2. No columns give -1.
    return m_model->columnCount() > 0 ? horizontalHeader()->logicalIndex(0) : -1;
}

int DBGrid::lastVisualColumn() const
{
    const int n = m_model->columnCount();
    return n > 0 ? horizontalHeader()->logicalIndex(n - 1) : -1;
}

void DBGrid::setCurrentColumn(int column)
{
    if (column < 0 || column >= m_model->columnCount() || column == m_column)
        return;
    // leaveCell can refuse, and then the current column stays as it was.
    if (!leaveCell())
        return;
    m_column = column;
    syncCurrentIndex();
}

void DBGrid::changeEvent(QEvent *event)
{
    runReporting([&] {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            applyColumnWidths();
    });
}

// ---------------------------------------------------------- current index

void DBGrid::syncCurrentIndex()
{
    const int columns = m_model->columnCount();
    if (m_column < 0 || m_column >= columns)
        m_column = firstVisualColumn();
    const int row = m_model->currentRow();
    // Without a current row or a column the target is invalid, which clears the selection below.
    const QModelIndex target = (row >= 0 && row < m_model->rowCount() && m_column >= 0)
        ? m_model->index(row, m_column)
        : QModelIndex();
    QItemSelectionModel *sel = selectionModel();
    if (!sel)
        return;
    // The current cell can be right while its selection is lost, so both are tested before
    // skipping the update and the scroll.
    if (target == sel->currentIndex() && (!target.isValid() || sel->isSelected(target)))
        return;
    // The selection model calls currentChanged during the calls below; the flag marks those moves
    // as the grid's own, so they do not schedule another sync.
    m_syncing = true;
    if (target.isValid()) {
        sel->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        scrollTo(target);
    } else {
        sel->clear();
    }
    m_syncing = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_syncing) {
        // The view moved its current cell on its own (rows went away, say):
        // the dataset's current record decides.
        QTimer::singleShot(0, this, [this] { syncCurrentIndex(); });
    }
}
