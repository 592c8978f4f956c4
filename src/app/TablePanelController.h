#pragma once

#include "FormPlaces.h"
#include "NamedTableStore.h"

#include <QObject>

#include <memory>

class Form1;
class QComboBox;
class QLineEdit;

// The objects or the organisations panel: its box of names, new-name edit and count, wired to
// the store that does the work. ObjectsController and OrganisationsController name the
// handlers.
class TablePanelController : public QObject, public TablePanel
{
    Q_OBJECT

public:
    struct Names
    {
        const char *box, *renameEdit, *count, *panel, *grid, *paramGrid;
    };
    TablePanelController(Form1 &form, NamedTableStore::Kind kind, const Names &names);

    // TablePanel
    void setEntries(const QStringList &entries) override;
    void setBoxText(const QString &text) override;
    void setRenameText(const QString &text) override;
    void setCount(int count) override;
    void showPanel(bool on) override;
    void showTable(bool on) override;
    void showParams(bool on) override;
    void showControlCheck(bool on) override;
    StringGrid *paramGrid() override;
    // An in-place edit of the table still open goes to its file before another table opens.
    void opening() override;

protected:
    QString boxText() const;
    QStringList boxEntries() const;
    QString renameText() const;
    // The panel with nothing open; the box shows its names in the order of its list file.
    void showNoneOpen();
    void commitPendingEdit();

    Form1 &m_form;
    Names m_names;
    FormPlaces m_places;
    std::unique_ptr<NamedTableStore> m_store;
};

class ObjectsController : public TablePanelController
{
    Q_OBJECT

public:
    explicit ObjectsController(Form1 &form);

    void N1Click();
    void BtnAdd0Click();
    void BtnLoadClick();
    void BtnDel0Click();
    void BtnRenClick();
    // The scroll followers: the parameter names follow the positions, or the other way round.
    void ScrolTimer1Timer();
    void Timer1Timer();
    void SG5MouseMove();
    void SG5CMouseDown();

    // Opening an object: the parameter names follow the positions.
    void opening() override;

    // The parameter names of the object follow its positions again: ScrolTimer1 on, ScrolTimer2
    // off. Also the drag of an object row does it.
    static void followPositions(const Form1 &form);
};

class OrganisationsController : public TablePanelController
{
    Q_OBJECT

public:
    explicit OrganisationsController(Form1 &form);

    void D1Click();
    void BtnAdd_VSClick();
    void BtnLoad_VSClick();
    void BtnDel_VSClick();
    void BtnRen_VSClick();
};
