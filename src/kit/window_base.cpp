#include "kit/window_base.h"

#include "data/datamodule.h"
#include "prompts/desk_fonts.h"
#include "prompts/user_action.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

QSize clientSizeForOuter(const QSize &outer)
{
    return {outer.width() - kFrameWidth, outer.height() - kFrameHeight};
}

QPoint centredPosition(const QSize &screen, const QSize &outer)
{
    return {qMax(0, (screen.width() - outer.width()) / 2), qMax(0, (screen.height() - outer.height()) / 2)};
}

void applyWindowLook(QWidget *window, const QString &caption, const QSize &outerSize)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint);
    window->setWindowTitle(caption);
    // "MS Sans Serif" is not on a Linux desktop: it stands for a sans serif
    // with Arial's narrow metrics and Cyrillic letters, or the next best.
    substituteWindowFont();
    window->setFont(QFont(u"MS Sans Serif"_s, 8));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window->setPalette(palette);
    window->resize(clientSizeForOuter(outerSize));
}

void clearDefaultButtons(QWidget *window)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

bool clickFocusedButton(QWidget *window, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QPushButton *>(window->focusWidget());
    if (!button || button->window() != window || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

namespace {

QSize screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace

VypWindow::VypWindow(const QString &caption, const QSize &outerSize, QWidget *parent)
    : QDialog(parent), m_outerSize(outerSize)
{
    applyWindowLook(this, caption, outerSize);
}

void VypWindow::setVisible(bool visible)
{
    if (visible) {
        // A window opened while the server could not be reached tries it
        // again: its data shows when the server answers now.
        if (DataModule1 && !isVisible())
            DataModule1->retryServer();
        clearDefaultButtons(this);
        if (!m_placed) {
            m_placed = true;
            move(m_firstPosition ? *m_firstPosition : centredPosition(screenSize(), m_outerSize));
        }
    }
    QDialog::setVisible(visible);
}

void VypWindow::keyPressEvent(QKeyEvent *event)
{
    runReporting([&] {
        if (clickFocusedButton(this, event))
            return;
        // Esc does not close the window (only its close box does), and Enter
        // presses no default button: both keys go no further.
        if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}
