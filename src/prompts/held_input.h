#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QInputEvent;
class QWindow;

// The user's input while the program waits for the server in an event loop
// of its own. Nothing typed or clicked then may reach the windows (no other
// action may start in the middle of one), and nothing may be lost: keys and
// mouse buttons are held back and handed on to their windows afterwards, in
// the order they came, through the window system's own path (so shortcuts
// and the focus work as if they had come then); input that comes meanwhile
// goes behind them. Once a modal box shows during a wait (the wait box), its
// own input goes through, and the windows it blocks take none, as Qt has it.
// Held input waits while a modal box blocks its window (an error box after
// the wait) and goes on once it closes.
class HeldUserInput : public QObject {
public:
    static HeldUserInput &instance();

    // Begins holding for a wait; returns what ends it.
    std::function<void()> begin();

    // Events held and not yet handed on.
    int heldCount() const { return int(m_held.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HeldUserInput();
    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QInputEvent> event;
    };
    struct Wait {
        QPointer<QWindow> modalAtStart;
    };
    bool holds(QWindow *window) const;
    void end();
    void handOn();
    static bool blocked(QWindow *window);

    std::vector<Wait> m_waits;
    std::deque<Held> m_held;
    bool m_handingOn = false;
    size_t m_waitsWhileHandingOn = 0;
    QTimer m_retry;
};
