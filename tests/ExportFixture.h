#pragma once

#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TestSupport.h"

#include <QDir>
#include <QStringList>

#include <memory>

// A metrology list as the register holds it: header, one row per instrument named by `names`
// and the empty last row.
inline std::unique_ptr<StringGrid> instrumentList(const QStringList &names)
{
    auto g = std::make_unique<StringGrid>(14, int(names.size()) + 2);
    const QStringList header = {QStringLiteral("№"), QStringLiteral("Наименование СИ"), QStringLiteral("Тип и марка"),
                                QStringLiteral("Зав. №"), QStringLiteral("Инв. №"), QStringLiteral("№ ГРСИ"),
                                QStringLiteral("Тех. х-ка"), QStringLiteral("Цена дел."), QStringLiteral("Класс"),
                                QStringLiteral("Год"), QStringLiteral("Инт."), QStringLiteral("Поверен"),
                                QStringLiteral("Годен до"), QStringLiteral("Примечание")};
    g->setRowCells(0, header);
    for (int i = 0; i < names.size(); ++i) {
        g->setRowCells(i + 1, {QString::number(i + 1), names[i], QStringLiteral("ДМ-100"), QStringLiteral("00%1").arg(i + 1),
                               QStringLiteral("И-%1").arg(i + 1), QStringLiteral("1234-05"), QStringLiteral("0-10 кгс/см2"),
                               QStringLiteral("0,2"), QStringLiteral("1,5"), QStringLiteral("2019"), QStringLiteral("12"),
                               QStringLiteral("01.02.2024"), QStringLiteral("01.02.2025"), QString()});
    }
    return g;
}

// The documents a test program has made so far (its folder in the user's documents).
class TempDocumentsHere
{
public:
    explicit TempDocumentsHere(const TempProgram &program)
        : m_folder(program.path(QStringLiteral("documents/Дравелин мульти/")))
    {
    }
    // Full paths, by name.
    QStringList documents() const
    {
        QStringList out;
        for (const QString &f : QDir(m_folder).entryList(QDir::Files, QDir::Name))
            out.append(m_folder + f);
        return out;
    }

private:
    QString m_folder;
};

// The path a launcher line "xdg-open <path>" opened.
inline QString openedPath(const QString &launcherLine)
{
    return launcherLine.section(QLatin1Char(' '), 1);
}
