#pragma once

#include <QApplication>

// The application object. Every handler of the program catches its own
// errors where the user's action enters it (prompts/user_action.h); an
// exception that still escapes one has already unwound Qt's own frames.
// notify() is only the last guard against that fault: it shows the error in
// the default error report so the program goes on, and counts it, so tests
// fail when it happens.
class VypusknikApplication : public QApplication {
    Q_OBJECT
public:
    VypusknikApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Exceptions that reached notify() since the last call; resets the count.
    static int takeEscapedExceptions();
};
