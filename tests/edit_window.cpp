/*
 * Builds a data module over a prepared temporary store, binds two edits and a navigator to one of
 * its data sources, and drives them with simulated mouse clicks, so that focus moves through Qt's
 * normal event handling.
 */
#include "edit_window.h"

#include "db/field.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

EditWindow::EditWindow(const QStringList &setup, db::DataSource TDataModule1::*source, const QString &field,
                       const QString &otherField)
{
    // The setup statements must be in the store before the data module is given its path.
    for (const QString &sql : setup)
        store.exec(sql);
    dm = std::make_unique<TDataModule1>([this](const QString &m) { reporter.errors << m; }, store.path);
    reporter.takesActivation = true;
    // ds points into the data module, so dm has to outlive the three controls.
    db::DataSource *ds = &(dm.get()->*source);
    edit = std::make_unique<DBEdit>(&window);
    edit->setDataSource(ds);
    edit->setDataField(field);
    other = std::make_unique<DBEdit>(&window);
    other->move(0, 30);
    other->setDataSource(ds);
    other->setDataField(otherField);
    nav = std::make_unique<DBNavigator>(&window);
    nav->move(0, 60);
    nav->setDataSource(ds);
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Keyboard focus needs an active window, so activation comes before setFocus().
    QApplication::setActiveWindow(&window);
    edit->setFocus();
}

EditWindow::~EditWindow()
{
    // The edits go before the data module they are bound to.
    nav.reset();
    other.reset();
    edit.reset();
}

db::Field *EditWindow::field() const
{
    return edit->dataSource()->dataset()->fieldByName(edit->dataField());
}

void EditWindow::click(DBNavigator::Button b)
{
    QTest::mouseClick(nav->button(b), Qt::LeftButton);
}

void EditWindow::leaveByClick()
{
    QTest::mouseClick(other.get(), Qt::LeftButton);
}

void EditWindow::leaveAndPost()
{
    // The order matters: the edit loses the focus to the other one before Post is clicked.
    leaveByClick();
    click(DBNavigator::Post);
}
