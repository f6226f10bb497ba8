#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The small dialog that asks for the server password: the server and the
// database it logs in to, the user name as the connection gives it, the password hidden as it is typed, the
// server's message after a failed try (after the program's own sentence), "OK" and "Отмена". The password is
// handed over once and then wiped from the dialog.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString &server, const QString &database, const QString &user, const QString &serverMessage,
                QWidget *parent = nullptr);

    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    const QLabel *messageLabel() const { return m_message; }

    // The typed password; the dialog keeps no copy of it afterwards.
    QString takePassword();

    void done(int result) override;

private:
    QLineEdit *m_server;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_message;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
