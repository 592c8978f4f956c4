#pragma once

#include <QObject>

class Form1;

// "Экспорт таблицы в Excel" and "Экспорт таблицы в Word" of the tables' popup menus, and
// "Экспорт отчета в Word" of the report.
class ExportMenus : public QObject
{
    Q_OBJECT

public:
    explicit ExportMenus(Form1 &window);

    // Excel
    void N29Click();
    void N30Click();
    void N31Click();
    void N32Click();
    void N10Click();
    void N27Click();
    void MenuItem16Click();
    // Word
    void N33Click();
    void N34Click();
    void N35Click();
    void N36Click();
    void N15Click();
    void N16Click();
    void MenuItem17Click();
    void N28Click();

    // The print copy of the open object: SG5's instruments beside SG5C's parameter names,
    // its columns fitted.
    void fillPrintGrid();

private:
    QString caption(const char *tab) const;
    void setCaption(const char *tab, const QString &text);
    void listToExcel(const char *grid, const char *tab);
    void listToWord(const char *grid, const char *tab);

    Form1 &m_window;
};
