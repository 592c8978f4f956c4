#pragma once

#include "PlanningGrid.h"
#include "WholeBaseSearch.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <functional>

class FileReads;
class Form1;
class StringGrid;

// The whole base on the tabs "Паспорта и фото" (SG7) and "База и Графики" (SG9): building SG7
// from every table of the base, the instrument list and the verification schedules of SG9, the
// word search and the two filters of the list, and the SG9 handlers.
//
// The tab switch calls rebuildWholeBase() on entering TS7 or TS9 and resetSearchCursor() on
// every switch; find the controller with WholeBaseController::of(form).
class WholeBaseController : public QObject
{
    Q_OBJECT

public:
    enum class View {
        Passports, // TS7: the sectioned whole base in SG7, the photo revision over it
        Schedule,  // TS9: the labelled whole base in SG7, then "Вся база" fills SG9
    };

    explicit WholeBaseController(Form1 &form);
    static WholeBaseController *of(const Form1 &form);

    // Builds SG7 afresh from the tables of the base. For Passports: the sectioned layout with
    // column 0 hidden and fitted, and the photo revision ("N42") run over that text when every
    // table of the base was read; for Schedule: the labelled layout, then BtnOKClick().
    void rebuildWholeBase(View view);
    // The same over the files as `reads` has them (a tab switch that recounted the base already).
    void rebuildWholeBase(View view, FileReads &reads);
    // SearchRow := 0, SearchCol := 0.
    void resetSearchCursor();
    // The sectioned whole-base text while the photo revision of a rebuild runs over it; null at
    // any other time.
    const QByteArray *revisionText() const { return m_revisionText; }
    int SearchRow() const { return m_searchRow; }
    int SearchCol() const { return m_searchCol; }

    // Handlers of TS9.
    void BtnOKClick();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void ButtonHideSellectClick();
    void sDecSpinEditChange();
    void SG9SelectCell(int col, int row);
    void SG9MouseDown(Qt::MouseButton button, QPoint pos);
    void sEdit2Change();
    void sButton9Click();
    void sBtn_ShowDeviceClick();
    void sBtn_HideWordClick();
    void sBtn_StopClick();
    void MenuItem11Click();
    void N2Click();
    void N41Click();
    void MenuItem13Click();

    bool StopFlag() const { return m_stopFlag; }
    // How the long filters let the window breathe: every `rows` rows `dispatch` runs (pending
    // events by default). Tests replace both.
    void setDispatch(std::function<void()> dispatch, int rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StringGrid &sg7() const;
    StringGrid &sg9() const;
    int chosenYear() const;
    QString yearText() const;
    QByteArray scheduleHeader();
    // BtnOK and the three schedule buttons: the common frame around PlanningGrid::build.
    void fillPlanningGrid(PlanningGrid::Mode mode);
    void sortPlanningGrid(const std::function<void(StringGrid &)> &sort);
    WholeBaseSearch::Tick tick(int rowCount);
    void setTotal(int count);
    void message(const QString &text) const;

    Form1 &m_form;
    int m_searchRow = 0;
    int m_searchCol = 0;
    bool m_stopFlag = false;
    QByteArray m_header;       // the 27 titles of the schedule template
    quint64 m_sg9Changes = 0;  // every change of SG9's rows; a filter that sees it move gives up
    qsizetype m_lastSize[2] = {}; // of the last whole-base text of each view, to size the next
    const QByteArray *m_revisionText = nullptr;
    std::function<void()> m_dispatch;
    int m_rowsPerTick = 512;
};
