/*
 * Lays out the password dialog and controls how long the typed password stays in it. The
 * constructor fills the read-only login fields and wires both buttons to accept() and reject(),
 * which end in done(). After acceptance the caller fetches the password with takePassword(), which
 * empties the field; any other result empties it in done().
 */
#include "prompts/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LoginDialog::LoginDialog(const QString &server, const QString &database, const QString &user,
                         const QString &serverMessage, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"LoginDialog"_s);
    setWindowTitle(u"Вход на сервер"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_server = new QLineEdit(server, this);
    m_server->setObjectName(u"ServerEdit"_s);
    m_server->setReadOnly(true);
    m_database = new QLineEdit(database, this);
    m_database->setObjectName(u"DatabaseEdit"_s);
    m_database->setReadOnly(true);
    m_user = new QLineEdit(user, this);
    m_user->setObjectName(u"UserEdit"_s);
    m_user->setReadOnly(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"PasswordEdit"_s);
    m_password->setEchoMode(QLineEdit::Password);
    // Asks input methods neither to predict from the password nor to store it.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);

    // The program's sentence first, the server's own words after it.
    m_message = new QLabel(u"Сервер не принял вход: %1"_s.arg(serverMessage), this);
    m_message->setObjectName(u"MessageLabel"_s);
    m_message->setTextFormat(Qt::PlainText); // the server's words, with its name or folder
    m_message->setWordWrap(true);
    // On the first try there is no server message, and the sentence prefixed above would stand
    // alone, so the label is hidden.
    m_message->setVisible(!serverMessage.isEmpty());

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(u"Сервер:"_s, m_server);
    form->addRow(u"База данных:"_s, m_database);
    form->addRow(u"Пользователь:"_s, m_user);
    form->addRow(u"Пароль:"_s, m_password);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Сервер базы данных просит пароль."_s, this));
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    setMinimumWidth(360); // the server's name shows whole
    // The read-only server field comes first in the tab order and would otherwise take the focus.
    m_password->setFocus();
}

QString LoginDialog::takePassword()
{
    // Copied before the field is cleared; a second call returns an empty text.
    QString password = m_password->text();
    m_password->clear();
    return password;
}

// Buttons, Esc and the close box all pass through here, so one check covers each way of giving up.
// An accepted password stays for takePassword().
void LoginDialog::done(int result)
{
    // A cancelled dialog keeps nothing typed.
    if (result != QDialog::Accepted)
        m_password->clear();
    // Comes after the clearing, because the base class emits finished() and rejected() from here
    // and their receivers should find the field already empty.
    QDialog::done(result);
}
