#pragma once

// nwind.mdb with a table that cannot be read whole while the rest of the
// file can: the data pages of "Umsätze" (those of the table that owns page
// 799) from page 800 on are wiped out, as a disk that lost them would leave
// them. The list of tables and the tables before it stay whole.

#include <QByteArray>
#include <QtEndian>

#include <stdexcept>

inline QByteArray withSalesCutShort(QByteArray nwind)
{
    constexpr qsizetype kPage = 2048;
    constexpr qsizetype kFirstLost = 800;
    const auto owner = [&](qsizetype page) {
        return qFromLittleEndian<qint32>(reinterpret_cast<const uchar *>(nwind.constData()) + page * kPage + 4);
    };
    if (nwind.size() < kFirstLost * kPage || nwind[(kFirstLost - 1) * kPage] != 1)
        throw std::runtime_error("nwind.mdb is not the expected sample");
    const qint32 table = owner(kFirstLost - 1);
    int wiped = 0;
    for (qsizetype page = kFirstLost; page < nwind.size() / kPage; ++page) {
        if (nwind[page * kPage] == 1 && owner(page) == table) {
            nwind.replace(page * kPage, kPage, QByteArray(kPage, '\0'));
            ++wiped;
        }
    }
    if (wiped == 0)
        throw std::runtime_error("nwind.mdb is not the expected sample");
    return nwind;
}
