#include "controls/db_grid.h"

#include "controls/field_link.h"

#include "controls/lookup_popup.h"
#include "db/errors.h"
#include "prompts/error_reporter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using db::DatasetState;

namespace {

bool isEditing(const db::Dataset *ds)
{
    return ds && (ds->state() == DatasetState::Edit || ds->state() == DatasetState::Insert);
}

} // namespace

// ------------------------------------------------------------ the editor

// A cell editor: a frameless line edit over the cell; for a lookup cell it
// is read only and carries the drop-down button at its right end.
class DBGrid::Editor : public QLineEdit {
public:
    explicit Editor(QWidget *parent) : QLineEdit(parent) { setFrame(false); }

    QPersistentModelIndex index;
    bool userModified = false;
    bool lookup = false;
    QToolButton *button = nullptr;

    void addDropDownButton()
    {
        button = new QToolButton(this);
        button->setArrowType(Qt::DownArrow);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        placeButton();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        placeButton();
    }

private:
    void placeButton()
    {
        if (!button)
            return;
        const int w = std::min(height(), 16);
        button->setGeometry(width() - w, 0, w, height());
        setTextMargins(0, 0, w, 0);
    }
};

// -------------------------------------------------------------- delegate

DBGridDelegate::DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
}

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    DatasetTableModel *model = m_grid->m_model;
    const db::Field *field = model->fieldAt(index.column());
    if (!field)
        return nullptr;
    auto *editor = new DBGrid::Editor(parent);
    editor->index = index;
    const bool writable = model->canModifyColumn(index.column());
    editor->setReadOnly(!writable);
    if (field->isLookup()) {
        editor->lookup = true;
        editor->setReadOnly(true);
        if (writable) {
            editor->addDropDownButton();
            QObject::connect(editor->button, &QToolButton::clicked, m_grid, [grid = m_grid] { grid->dropDown(); });
        }
    } else {
        if (field->dataType() == db::FieldType::Text && field->size() > 0)
            editor->setMaxLength(field->size());
        if (field->isNumeric())
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    QObject::connect(editor, &QLineEdit::textEdited, editor, [editor] { editor->userModified = true; });
    m_grid->m_editor = editor;
    return editor;
}

void DBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *ed = static_cast<DBGrid::Editor *>(editor);
    if (ed->userModified)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    if (ed->text() != text)
        ed->setText(text);
}

void DBGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The grid writes the field itself (Enter, a move, leaving the grid).
}

void DBGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void DBGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (m_grid->m_editor == editor)
        m_grid->m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool DBGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_grid->m_editor && watched == m_grid->m_editor)
        return m_grid->editorEvent(m_grid->m_editor, event);
    return false;
}

// ------------------------------------------------------------- indicator

DBGridIndicator::DBGridIndicator(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize DBGridIndicator::sizeHint() const
{
    return QSize(kWidth, defaultSectionSize());
}

void DBGridIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The header's own painting leaves an empty clip region behind when
    // the painter had none; keep the painter's state around it.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!model())
        return;
    const auto mark = DatasetTableModel::Indicator(
        model()->headerData(logicalIndex, Qt::Vertical, DatasetTableModel::IndicatorRole).toInt());
    if (mark == DatasetTableModel::Indicator::None)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = palette().color(QPalette::ButtonText);
    painter->setPen(QPen(ink, 1));
    painter->setBrush(ink);
    const int x = rect.center().x();
    const int y = rect.center().y();
    switch (mark) {
    case DatasetTableModel::Indicator::Browse: {
        // A right-pointing triangle.
        const QPoint tri[3] = {QPoint(x - 2, y - 4), QPoint(x + 2, y), QPoint(x - 2, y + 4)};
        painter->drawPolygon(tri, 3);
        break;
    }
    case DatasetTableModel::Indicator::Edit:
        // An I-beam.
        painter->drawLine(x, y - 4, x, y + 4);
        painter->drawLine(x - 2, y - 5, x + 2, y - 5);
        painter->drawLine(x - 2, y + 5, x + 2, y + 5);
        break;
    case DatasetTableModel::Indicator::Insert:
        // An asterisk.
        painter->drawLine(x, y - 4, x, y + 4);
        painter->drawLine(x - 3, y - 2, x + 3, y + 2);
        painter->drawLine(x - 3, y + 2, x + 3, y - 2);
        break;
    case DatasetTableModel::Indicator::None:
        break;
    }
    painter->restore();
}

// ------------------------------------------------------------------ grid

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
        if (m_editor && (!m_editor->index.isValid() || m_editor->index.row() != row))
            discardEditor();
        syncCurrentIndex();
    });
    connect(m_model, &DatasetTableModel::rowsChanged, this, [this] {
        // A cancelled record takes the typed text with it.
        db::Dataset *ds = m_model->dataset();
        if (m_editor && m_editor->userModified && !isEditing(ds))
            discardEditor();
    });
    connect(m_model, &DatasetTableModel::columnsChanged, this, [this] {
        discardEditor();
        m_column = firstVisualColumn();
        applyColumnWidths();
        syncCurrentIndex();
    });
    // Structural changes close the editor first, so the view never keeps an
    // editor for a row that went away.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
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
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old && now && isOwnWidget(old) && !isOwnWidget(now) && now->window() == window())
            focusLeftGrid();
    });
}

DBGrid::~DBGrid()
{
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
    return w && (w == this || isAncestorOf(w));
}

// ---------------------------------------------------------------- columns

int DBGrid::defaultColumnWidth(int column) const
{
    const db::Field *f = m_model->fieldAt(column);
    if (!f)
        return horizontalHeader()->defaultSectionSize();
    const QFontMetrics fm(font());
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
    verticalHeader()->setMinimumSectionSize(std::min(verticalHeader()->minimumSectionSize(), rowHeight));
    verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int c = 0; c < m_model->columnCount(); ++c)
        horizontalHeader()->resizeSection(c, defaultColumnWidth(c));
}

int DBGrid::firstVisualColumn() const
{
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
    if (!leaveCell())
        return;
    m_column = column;
    syncCurrentIndex();
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyColumnWidths();
}

// ---------------------------------------------------------- current index

void DBGrid::syncCurrentIndex()
{
    const int columns = m_model->columnCount();
    if (m_column < 0 || m_column >= columns)
        m_column = firstVisualColumn();
    const int row = m_model->currentRow();
    const QModelIndex target = (row >= 0 && row < m_model->rowCount() && m_column >= 0)
        ? m_model->index(row, m_column)
        : QModelIndex();
    QItemSelectionModel *sel = selectionModel();
    if (!sel)
        return;
    if (target == sel->currentIndex() && (!target.isValid() || sel->isSelected(target)))
        return;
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

// ----------------------------------------------------------------- editor

bool DBGrid::openEditor()
{
    if (m_editor)
        return true;
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return false;
    if (state() == QAbstractItemView::EditingState)
        return false;
    edit(index);
    return m_editor != nullptr;
}

QString DBGrid::cellEditText() const
{
    return m_editor ? m_editor->index.data(Qt::EditRole).toString() : QString();
}

void DBGrid::loadEditor(bool force)
{
    if (!m_editor)
        return;
    if (force)
        m_editor->userModified = false;
    m_delegate->setEditorData(m_editor, m_editor->index);
}

void DBGrid::writeEditor()
{
    if (!m_editor || !m_editor->userModified || m_editor->lookup)
        return;
    db::Field *field = m_model->fieldAt(m_editor->index.column());
    if (!field)
        return;
    field->setAsString(m_editor->text());
    if (m_editor) {
        m_editor->userModified = false;
        loadEditor(false);
    }
}

bool DBGrid::leaveCell()
{
    if (!m_editor)
        return true;
    if (!run([this] { writeEditor(); }))
        return false;
    discardEditor();
    return true;
}

void DBGrid::discardEditor()
{
    if (m_editor) {
        Editor *editor = m_editor;
        m_editor = nullptr;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == m_editor)
        m_editor = nullptr;
    if (m_popup->isVisible())
        m_popup->closePopup();
    QTableView::closeEditor(editor, hint);
}

bool DBGrid::run(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const db::DbError &e) {
        errorReporter().reportError(e.message());
        if (m_editor)
            m_editor->setFocus();
        return false;
    }
}

bool DBGrid::autoEdit()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds)
        return false;
    if (isEditing(ds))
        return true;
    bool ok = false;
    if (!run([&] { ok = dataSource()->edit(); }))
        return false;
    return ok;
}

bool DBGrid::newRecordUnchanged() const
{
    const db::Dataset *ds = m_model->dataset();
    return ds && ds->state() == DatasetState::Insert && !ds->isModified() && !isEditorModified();
}

bool DBGrid::fieldAcceptsChar(const db::Field *field, QChar c)
{
    return ::fieldAcceptsChar(field, c);
}

void DBGrid::refuse(QChar c)
{
    QApplication::beep();
    emit charRefused(c);
}

// ------------------------------------------------------------------ moves

bool DBGrid::priorRow()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    if (newRecordUnchanged() && ds->recNo() == ds->recordCount() - 1)
        return run([ds] { ds->cancel(); });
    return run([ds] { ds->moveBy(-1); });
}

bool DBGrid::nextRow()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    if (newRecordUnchanged()) {
        // At the end an untouched new record stays; elsewhere it is dropped.
        if (ds->recNo() == ds->recordCount() - 1)
            return true;
        return run([ds] { ds->cancel(); });
    }
    bool atEnd = false;
    if (!run([&] {
            ds->moveBy(1);
            atEnd = ds->eof();
        }))
        return false;
    if (atEnd && ds->canModify())
        return run([ds] { ds->append(); });
    return true;
}

void DBGrid::moveBy(int distance)
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return;
    run([&] { ds->moveBy(distance); });
}

bool DBGrid::moveToRow(int row)
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !leaveCell())
        return false;
    if (row == ds->recNo())
        return true;
    // An untouched new record is dropped by the move: the rows after it
    // close up.
    if (newRecordUnchanged() && row > ds->recNo())
        --row;
    return run([&] { ds->setRecNo(row); });
}

void DBGrid::moveToCell(int row, int column)
{
    if (row != m_model->currentRow() && !moveToRow(row))
        return;
    setCurrentColumn(column);
}

void DBGrid::tab(bool forward)
{
    if (m_column < 0)
        return;
    const QHeaderView *titles = horizontalHeader();
    const int visual = titles->visualIndex(m_column);
    const int count = m_model->columnCount();
    if (forward) {
        if (visual < count - 1)
            setCurrentColumn(titles->logicalIndex(visual + 1));
        else if (nextRow())
            setCurrentColumn(firstVisualColumn());
    } else {
        if (visual > 0)
            setCurrentColumn(titles->logicalIndex(visual - 1));
        else if (priorRow())
            setCurrentColumn(lastVisualColumn());
    }
}

void DBGrid::firstRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (ds && leaveCell())
        run([ds] { ds->first(); });
}

void DBGrid::lastRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (ds && leaveCell())
        run([ds] { ds->last(); });
}

void DBGrid::insertRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !ds->canModify() || !leaveCell())
        return;
    run([ds] { ds->insert(); });
}

void DBGrid::deleteRecord()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds || !ds->canModify() || ds->isEmpty())
        return;
    if (!errorReporter().confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?")))
        return;
    discardEditor();
    run([ds] { ds->remove(); });
}

void DBGrid::escape()
{
    if (m_editor && m_editor->userModified) {
        loadEditor(true);
        discardEditor();
        return;
    }
    discardEditor();
    db::Dataset *ds = m_model->dataset();
    if (isEditing(ds))
        run([ds] { ds->cancel(); });
}

void DBGrid::focusLeftGrid()
{
    db::Dataset *ds = m_model->dataset();
    if (!ds)
        return;
    if (m_popup->isVisible())
        return;
    if (newRecordUnchanged()) {
        discardEditor();
        run([ds] { ds->cancel(); });
        return;
    }
    if (m_editor) {
        if (!run([this] { writeEditor(); }))
            return; // the editor has the focus back, with its text
        discardEditor();
    }
}

// ----------------------------------------------------------------- lookup

bool DBGrid::dropDown()
{
    const db::Field *field = currentField();
    if (!field || !field->isLookup() || !m_model->canModifyColumn(m_column))
        return false;
    if (!openEditor())
        return false;
    const db::Field *key = m_model->lookupKeyField(m_column);
    const QVariant current = key ? key->value() : QVariant();
    // The highlighted record becomes current in the shared list dataset.
    if (current.isValid())
        run([&] { field->lookupDataset()->locate(field->lookupKeyFieldName(), current); });
    const QRect cell = visualRect(currentIndex());
    const QRect anchor(viewport()->mapToGlobal(cell.topLeft()), cell.size());
    m_popup->popup(field->lookupDataset(), field->lookupKeyFieldName(), field->lookupResultFieldName(), current,
                   anchor);
    return true;
}

void DBGrid::lookupChosen(const QVariant &key)
{
    const int column = m_editor ? m_editor->index.column() : m_column;
    const db::Field *field = m_model->fieldAt(column);
    db::Field *keyField = m_model->lookupKeyField(column);
    if (!field || !keyField || !field->lookupDataset())
        return;
    run([&] {
        // The chosen record becomes current in the shared list dataset.
        field->lookupDataset()->locate(field->lookupKeyFieldName(), key);
        if (autoEdit())
            keyField->setValue(key);
    });
    if (m_editor) {
        loadEditor(true);
        m_editor->setFocus();
        m_editor->selectAll();
    }
}

// ------------------------------------------------------------------- keys

bool DBGrid::handleKey(QKeyEvent *event, bool inEditor)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        if (alt)
            dropDown();
        else
            priorRow();
        return true;
    case Qt::Key_Down:
        if (alt)
            dropDown();
        else
            nextRow();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
        const int page = std::max(1, viewport()->height() / rowHeight);
        moveBy(event->key() == Qt::Key_PageUp ? -page : page);
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (alt)
            return false;
        if (ctrl) {
            // Tab belongs to the cells; Ctrl+Tab leaves the grid.
            if (leaveCell())
                QWidget::focusNextPrevChild(!shift && event->key() == Qt::Key_Tab);
            return true;
        }
        tab(!shift && event->key() == Qt::Key_Tab);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl) {
            if (event->key() == Qt::Key_Home)
                firstRecord();
            else
                lastRecord();
            return true;
        }
        if (inEditor)
            return false;
        setCurrentColumn(event->key() == Qt::Key_Home ? firstVisualColumn() : lastVisualColumn());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (inEditor || m_column < 0)
            return false;
        const int visual = horizontalHeader()->visualIndex(m_column) + (event->key() == Qt::Key_Left ? -1 : 1);
        if (visual >= 0 && visual < m_model->columnCount())
            setCurrentColumn(horizontalHeader()->logicalIndex(visual));
        return true;
    }
    case Qt::Key_Insert:
        if (mods != Qt::NoModifier)
            return false;
        insertRecord();
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        deleteRecord();
        return true;
    case Qt::Key_F2:
        if (!inEditor)
            openEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inEditor)
            leaveCell();
        else
            openEditor();
        return true;
    case Qt::Key_Escape:
        escape();
        return true;
    default:
        return false;
    }
}

bool DBGrid::allowEditorChange(QKeyEvent *event)
{
    const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QString text = event->text();
    const bool typed = !ctrlOrAlt && !text.isEmpty() && text.at(0).isPrint();
    const bool changes = typed || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
        || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
        || event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)
        || event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
    if (!changes)
        return true;
    if (!m_editor || m_editor->lookup) {
        if (typed)
            refuse(text.at(0));
        return false;
    }
    if (!m_model->canModifyColumn(m_editor->index.column()))
        return false;
    if (typed) {
        const db::Field *field = m_model->fieldAt(m_editor->index.column());
        for (const QChar c : text) {
            if (!fieldAcceptsChar(field, c)) {
                refuse(c);
                return false;
            }
        }
    }
    return autoEdit();
}

bool DBGrid::typeIntoCell(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool backspace = event->key() == Qt::Key_Backspace;
    const QString text = event->text();
    if (!backspace && (text.isEmpty() || !text.at(0).isPrint()))
        return false;
    db::Dataset *ds = m_model->dataset();
    const db::Field *field = currentField();
    if (!ds || !field)
        return false;
    if (field->isLookup()) {
        openEditor();
        if (!backspace)
            refuse(text.at(0));
        return true;
    }
    if (!m_model->canModifyColumn(m_column))
        return true;
    if (!backspace && !fieldAcceptsChar(field, text.at(0))) {
        refuse(text.at(0));
        return true;
    }
    // Typing into an empty grid starts its first record.
    if (ds->isEmpty() && !autoEdit())
        return true;
    if (!openEditor())
        return true;
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), text, event->isAutoRepeat(), ushort(event->count()));
    QCoreApplication::sendEvent(m_editor, &copy);
    return true;
}

bool DBGrid::editorEvent(Editor *editor, QEvent *event)
{
    Q_UNUSED(editor);
    if (event->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Insert
            || (ke->key() == Qt::Key_Delete && (ke->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if (handleKey(ke, true)) {
        ke->accept();
        return true;
    }
    if (!allowEditorChange(ke)) {
        ke->accept();
        return true;
    }
    return false;
}

bool DBGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Insert || ke->key() == Qt::Key_F2
            || (ke->key() == Qt::Key_Delete && (ke->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event, false) || typeIntoCell(event)) {
        event->accept();
        return;
    }
    event->ignore();
}

// ------------------------------------------------------------------ mouse

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!isOwnWidget(QApplication::focusWidget()))
        setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    if (index.row() == m_model->currentRow() && index.column() == m_column)
        openEditor();
    else
        moveToCell(index.row(), index.column());
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}
