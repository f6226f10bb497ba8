#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler, a
// bound control or the data layer while the event loop runs is shown in the
// default error report, and the program goes on.
class VypusknikApplication : public QApplication {
    Q_OBJECT
public:
    VypusknikApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
