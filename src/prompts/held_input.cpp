#include "prompts/held_input.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

#include <QScopedValueRollback>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// What is handed on afterwards: keys and mouse buttons. A move of the mouse,
// a turn of its wheel is only dropped.
bool isKept(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

HeldUserInput &HeldUserInput::instance()
{
    static HeldUserInput *hold = [] {
        auto *h = new HeldUserInput;
        // Lives as long as the application.
        h->setParent(QCoreApplication::instance());
        return h;
    }();
    return *hold;
}

HeldUserInput::HeldUserInput()
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(50);
    connect(&m_retry, &QTimer::timeout, this, &HeldUserInput::handOn);
    QCoreApplication::instance()->installEventFilter(this);
}

std::function<void()> HeldUserInput::begin()
{
    m_waits.push_back(Wait{QGuiApplication::modalWindow()});
    const size_t depth = m_waits.size();
    return [this, depth] {
        if (m_waits.size() == depth)
            end();
    };
}

void HeldUserInput::end()
{
    m_waits.pop_back();
    if (m_waits.empty() && !m_held.empty())
        QTimer::singleShot(0, this, &HeldUserInput::handOn);
}

bool HeldUserInput::blocked(QWindow *window)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!modal)
        return false;
    for (QWindow *w = window; w; w = w->transientParent())
        if (w == modal)
            return false;
    return true;
}

bool HeldUserInput::holds(QWindow *window) const
{
    // The event being handed on, and what it brings about, goes through;
    // a wait it starts holds again.
    const size_t base = m_handingOn ? m_waitsWhileHandingOn : 0;
    if (m_waits.size() > base)
        return QGuiApplication::modalWindow() == m_waits.back().modalAtStart.data();
    if (m_handingOn || !window)
        return false;
    // No wait: input for a window whose earlier input is still held goes
    // behind it.
    for (const Held &h : m_held)
        if (h.window == window)
            return true;
    return false;
}

bool HeldUserInput::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // Asked before a key goes to a shortcut: held keys trigger none now
        // (they do when handed on).
        if (holds(QGuiApplication::focusWindow())) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!isUserInput(type))
        return false;
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || !holds(window))
        return false;
    if (isKept(type))
        m_held.push_back(Held{window, std::unique_ptr<QInputEvent>(static_cast<QInputEvent *>(event->clone()))});
    return true;
}

void HeldUserInput::handOn()
{
    // Not in a wait, nor inside an event being handed on (a box it opened):
    // the loop below goes on once that returns.
    if (m_handingOn || !m_waits.empty())
        return;
    const QScopedValueRollback<bool> handing(m_handingOn, true);
    m_waitsWhileHandingOn = m_waits.size();
    while (!m_held.empty()) {
        Held &next = m_held.front();
        if (!next.window) {
            m_held.pop_front();
            continue;
        }
        if (blocked(next.window)) {
            m_retry.start(); // after the box that blocks it
            return;
        }
        Held h = std::move(next);
        m_held.pop_front();
        QWindow *window = h.window;
        QInputEvent *e = h.event.get();
        if (auto *key = dynamic_cast<QKeyEvent *>(e)) {
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, key->timestamp(), key->type(), key->key(), key->modifiers(), key->text(),
                key->isAutoRepeat(), ushort(key->count()));
        } else if (auto *mouse = dynamic_cast<QMouseEvent *>(e)) {
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window, mouse->timestamp(), mouse->position(), mouse->globalPosition(), mouse->buttons(),
                mouse->button(), mouse->type(), mouse->modifiers(), mouse->source());
        }
    }
}
