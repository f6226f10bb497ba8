#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

// Opens an edit's context menu as a right click does and clicks the entry
// whose text begins with Qt's own caption (as QLineEdit translates it);
// false when the menu does not offer it enabled.
inline bool chooseFromMenu(QLineEdit *edit, const char *caption)
{
    const QPoint at(5, 5);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &menuEvent);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    const QString text = QLineEdit::tr(caption);
    for (QAction *action : menu->actions()) {
        if (action->text() != text && !action->text().startsWith(text + u'\t'))
            continue;
        if (!action->isEnabled())
            break;
        const QPointer<QMenu> open(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000);
    }
    menu->close();
    return false;
}
