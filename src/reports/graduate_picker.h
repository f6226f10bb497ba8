#pragma once

#include <QComboBox>
#include <QVariant>

#include <memory>

namespace db {
class DataSource;
}

// The card window's choice of one graduate: a line per graduate of the
// graduate dataset ("Смирнов Дмитрий Викторович, 30.06.2009"), sorted by
// surname, first name, patronymic and graduation date, so that namesakes
// can be told apart; the choice is the graduate's key. The lines follow the
// dataset (others' inserts, edits and deletes too), the chosen graduate
// staying chosen; they are made again only when the window shows them (a
// hidden window costs the dataset's changes nothing), and while the dataset
// is filtered (a card being built) they stay as they are. As the list is the graduate dataset's, choosing a
// graduate also makes it the current record there.
class GraduatePicker : public QComboBox {
    Q_OBJECT
public:
    explicit GraduatePicker(QWidget *parent = nullptr);
    ~GraduatePicker() override;

    void setListSource(db::DataSource *source);

    // The key of the graduate chosen; invalid while none is.
    QVariant keyValue() const;
    // Chooses the graduate with that key (none when no line has it), as the
    // user does.
    void setKeyValue(const QVariant &key);

    // The lines as they are, in their order.
    QStringList lines();

    void showPopup() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class ListLink;
    // The dataset changed: the lines are made again now when they show,
    // else when they next do.
    void listChanged();
    void refillIfStale();
    void refill();
    // Shows the line of key (none when no line has it).
    void showKey(const QVariant &key);
    // Makes the graduate chosen the current record of the graduate dataset.
    void moveToChosen();

    std::unique_ptr<ListLink> m_link;
    bool m_stale = true;
};
