#pragma once

// The instrument tables the benchmarks build their large bases from, and the plain read they are
// measured against.
#include "Cp1251.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

namespace BenchBase {

// The heading row of every instrument table, in Windows-1251.
inline const QByteArray &header()
{
    static const QByteArray h = Cp1251::encode(
        QStringLiteral("№\tНаименование СИ\tТип и марка\tЗаводской №\tИнвентарный №\t№ в Гос.реестре\tТехническая х-ка\t"
                       "Цена деления\tКласс\tГод вып.\tИнт.(мес)\tПоверен\tГоден до\tПримечание"));
    return h;
}

// Instrument n under the row number `no`: verified n % 700 days after 01.01.2023 for a year,
// or without verification data when not dated.
inline QByteArray instrumentLine(const QString &no, int n, bool dated = true)
{
    const QString d1 = dated ? QDate(2023, 1, 1).addDays(n % 700).toString(QStringLiteral("dd.MM.yyyy")) : QString();
    const QString d2 = dated ? QDate(2024, 1, 1).addDays(n % 700).toString(QStringLiteral("dd.MM.yyyy")) : QString();
    return Cp1251::encode(QStringLiteral("%1\tМанометр показывающий\tМП-100-%2\tЗ%3\tИ%4\t12345-90\t0-10 кгс/см2\t0,2\t1,5\t"
                                         "2019\t%5\t%6\t%7\tПримечание к прибору")
                              .arg(no)
                              .arg(n % 37)
                              .arg(100000 + n)
                              .arg(500000 + n)
                              .arg(dated ? QStringLiteral("12") : QString(), d1, d2));
}

// The empty row that ends a list.
inline QByteArray emptyRow()
{
    return QByteArray(13, '\t');
}

// A table of instruments 1 .. rows under the heading, with the empty last row of a list or
// without it (an object's table).
inline QByteArray table(int rows, bool emptyLastRow)
{
    QByteArray out = header() + "\r\n";
    for (int r = 1; r <= rows; ++r)
        out += instrumentLine(QString::number(r), r) + "\r\n";
    if (emptyLastRow)
        out += emptyRow() + "\r\n";
    return out;
}

// The yardstick of every timing: the file's bytes read as they are.
inline QByteArray rawRead(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace BenchBase
