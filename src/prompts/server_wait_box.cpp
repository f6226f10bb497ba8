/*
 * Shows the server's name during a wait and passes a wish to cancel on to the callback. The
 * button, Esc and the close box all end in reject(), which here does not close the box, so its
 * owner has to take it down.
 */
#include "prompts/server_wait_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ServerWaitBox::ServerWaitBox(const QString &server, std::function<void()> cancel, QWidget *parent)
    : QDialog(parent), m_onCancel(std::move(cancel))
{
    setObjectName(u"ServerWaitBox"_s);
    setWindowTitle(u"Сервер базы данных"_s);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);
    setModal(true);

    auto *text = new QLabel(u"Ожидание ответа сервера…"_s, this);
    text->setObjectName(u"WaitLabel"_s);
    auto *name = new QLabel(server, this);
    name->setObjectName(u"ServerLabel"_s);
    name->setTextFormat(Qt::PlainText); // a server's name or its socket's folder, as it is
    m_cancel = new QPushButton(u"Отмена"_s, this);
    m_cancel->setObjectName(u"CancelButton"_s);
    connect(m_cancel, &QPushButton::clicked, this, &ServerWaitBox::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(name);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(300);
}

// QDialog::reject() is deliberately not called: it would hide the box.
void ServerWaitBox::reject()
{
    // The box stays until the statement has ended; asked once.
    if (!m_cancel->isEnabled())
        return;
    // Disabled before the callback runs: the button's state is the "already asked" flag, so a
    // reject() arriving meanwhile returns at once.
    m_cancel->setEnabled(false);
    if (m_onCancel)
        m_onCancel();
}
