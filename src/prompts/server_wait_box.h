#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;

// The small modal box shown while the server does not answer a statement:
// "Ожидание ответа сервера…", the server's name and "Отмена". The button
// (and the close box, and Esc) asks for the statement to be cancelled; the
// box stays until the statement ends.
class ServerWaitBox : public QDialog {
    Q_OBJECT
public:
    ServerWaitBox(const QString &server, std::function<void()> cancel, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;

private:
    std::function<void()> m_onCancel;
    QPushButton *m_cancel;
};
