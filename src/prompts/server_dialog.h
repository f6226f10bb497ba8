#pragma once

#include "prompts/server_settings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The form for joining the office's server: the server, port, database and
// user, or a whole connection string in one field; no password (the server's
// login asks for it). "Подключиться" and "Отмена". Shown again after a
// failed try with what was typed and the reason.
class ServerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServerDialog(const ServerSettings &typed, const QString &problem = QString(), QWidget *parent = nullptr);

    ServerSettings settings() const;

    QLineEdit *hostEdit() const { return m_host; }
    QLineEdit *portEdit() const { return m_port; }
    QLineEdit *databaseEdit() const { return m_database; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *connectionStringEdit() const { return m_connectionString; }
    const QLabel *problemLabel() const { return m_problem; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QLineEdit *m_connectionString;
    QLabel *m_problem;
    QPushButton *m_connect;
    QPushButton *m_cancel;
};
