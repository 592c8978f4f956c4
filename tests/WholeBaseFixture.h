#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

// A small base for the whole-base view: the four lists (the verification list missing), two
// objects with parameter names (one missing, one name that is no file name, one empty line in
// the list) and two organisations (one missing). Cells are written with '|' for TAB.
//
// Instruments and where they stand (today is 10.06.2025 on the fake clock):
//   W1 warehouse 1     Манометр показывающий       МП-100  end 20.12.2024 (last year)
//   W2 warehouse 2     Мановакуумметр              МВП-1   end 10.01.2025 (this year)
//   R1 repair 1        Термометр                   ТЛ-4    no end date
//   R2 repair 2        Манометры                   МП-100  end "скоро" (not a date)
//   A  Котельная pos 2 Манометр показывающий       мп-100  end 15.03.2026
//   B  Котельная pos 4 Манометр электроконтактный  ЭКМ-1   no end date
//   C1 ЦСМ 1           Барометр                    БАММ-1  end 01.02.2025
struct WholeBaseFixture
{
    WholeBaseFixture();

    static QString tabbed(const QString &pipes);
    static QString header();
    static QString instrument(const QString &no, const QString &name, const QString &model, const QString &end);
    static const QString W1, W2, R1, R2, A, B, C1;

    void writeTable(const QString &name, const QStringList &pipedLines);

    TempProgram p;
    QString dbf;
};
