#pragma once

#include "Statistics.h"

#include <QObject>
#include <QStringList>

class Form1;

// "Экспорт в Word анализа приборной базы" of the whole-base list: the extended analysis of the
// whole base and the three single statistics of a show-only filter's result.
class StatisticsController : public QObject
{
    Q_OBJECT

public:
    explicit StatisticsController(Form1 &window);

    void MenuStatClick();
    void ExportStat_NameClick();
    void ExportStat_TypesClick();
    void ExportStat_TechAttrClick();

private:
    void single(Statistics::Kind kind);
    Statistics::Heading heading() const;
    // The staging memo sMemo2: its text is what goes into the document.
    void setStaging(const QStringList &lines);
    QString staging() const;
    void clearText(const char *name);
    void reloadWholeBase();
    void toFirstRow();

    Form1 &m_window;
};
