/*
 * Builds the server form and hands back what was typed. The constructor fills the edits from the
 * settings it is given, shows the problem text if there is one, and wires the two buttons to
 * accept() and reject(). Nothing is checked or trimmed here: settings() returns the texts as they
 * stand, so they can be passed to a new dialog after a failed try.
 */
#include "prompts/server_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The hint is only a placeholder: it shows while the edit is empty and is not part of text(), so a
// port left blank comes back blank, not as 5432.
QLineEdit *field(QWidget *parent, const QString &name, const QString &text, const QString &hint)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    return edit;
}

} // namespace

ServerDialog::ServerDialog(const ServerSettings &typed, const QString &problem, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"ServerDialog"_s);
    setWindowTitle(u"Подключение к серверу"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_host = field(this, u"HostEdit"_s, typed.host, u"например, office.local"_s);
    m_port = field(this, u"PortEdit"_s, typed.port, u"5432"_s);
    m_database = field(this, u"DatabaseEdit"_s, typed.database, u"vypusknik"_s);
    m_user = field(this, u"UserEdit"_s, typed.user, u"vypusknik"_s);
    m_connectionString = field(this, u"ConnectionStringEdit"_s, typed.connectionString,
                               u"postgresql://vypusknik@office.local/vypusknik"_s);
    // Wide enough to show the whole example address in the dialog's font, with 24 pixels to spare.
    m_connectionString->setMinimumWidth(fontMetrics().horizontalAdvance(m_connectionString->placeholderText()) + 24);

    m_problem = new QLabel(problem, this);
    m_problem->setObjectName(u"ProblemLabel"_s);
    m_problem->setTextFormat(Qt::PlainText); // the server's words, with its name or folder
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem->setStyleSheet(u"color: #a00000"_s);
    // A hidden label takes no room in the layout, so without a problem there is no gap above the
    // buttons.
    m_problem->setVisible(!problem.isEmpty());

    auto *buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(u"Подключиться"_s, QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    // Enter in one of the edits presses this button.
    m_connect->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(u"Сервер:"_s, m_host);
    form->addRow(u"Порт:"_s, m_port);
    form->addRow(u"База данных:"_s, m_database);
    form->addRow(u"Пользователь:"_s, m_user);
    // A form layout of its own, so that the "or" text can stand between it and the separate
    // fields.
    auto *whole = new QFormLayout;
    whole->addRow(u"Строка подключения:"_s, m_connectionString);

    auto *intro = new QLabel(u"Укажите сервер PostgreSQL, на котором хранится база офиса. "
                             u"Пароль программа спросит при подключении и никуда не записывает."_s,
                             this);
    intro->setWordWrap(true);
    auto *orWhole = new QLabel(u"Или вставьте строку подключения целиком (тогда поля выше не нужны):"_s, this);
    orWhole->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(orWhole);
    layout->addLayout(whole);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    (typed.connectionString.isEmpty() ? m_host : m_connectionString)->setFocus();
}

// The order must match the members of ServerSettings: all five are strings, so a swapped pair
// would still compile.
ServerSettings ServerDialog::settings() const
{
    return {m_host->text(), m_port->text(), m_database->text(), m_user->text(), m_connectionString->text()};
}
