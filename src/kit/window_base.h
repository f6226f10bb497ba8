#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class QKeyEvent;
class QWidget;

// The frame and title bar that the outer window sizes of the program
// include: a window's client area is this much smaller than its outer size.
inline constexpr int kFrameWidth = 16;
inline constexpr int kFrameHeight = 39;

// The client size for an outer window size.
QSize clientSizeForOuter(const QSize &outer);

// The top-left corner that centres a window of the given outer size on a
// screen: (screen − window) / 2 on each axis, never below 0.
QPoint centredPosition(const QSize &screen, const QSize &outer);

// The look every window of the program shares: caption, client size, the
// font "MS Sans Serif" 8 pt, the button-face background and a title bar with
// system menu, minimise and close but no maximise (nor context help) button.
// The frame stays sizeable; controls are placed at absolute positions.
void applyWindowLook(QWidget *window, const QString &caption, const QSize &outerSize);

// Turns off the Qt default-button habit on every push button of a window.
void clearDefaultButtons(QWidget *window);

// Enter or Return pressed on a focused push button clicks it, as Space does.
// Returns whether the key was used.
bool clickFocusedButton(QWidget *window, QKeyEvent *event);

// Base of the program's windows other than the main one: created once,
// shown modally with exec(), only hidden when closed. The first showing
// centres the window on the screen (or puts it at a fixed place); later
// showings leave it where it was. Esc does not close the window and Enter
// presses no default button.
class VypWindow : public QDialog {
    Q_OBJECT
public:
    VypWindow(const QString &caption, const QSize &outerSize, QWidget *parent = nullptr);

    // The outer size the window was designed for.
    QSize outerSize() const { return m_outerSize; }

    // Places the frame's top-left corner here on the first showing instead
    // of centring the window.
    void setFirstPosition(const QPoint &topLeft) { m_firstPosition = topLeft; }

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSize m_outerSize;
    std::optional<QPoint> m_firstPosition;
    bool m_placed = false;
};
