/*
 * Links an objects or organisations panel (its name box, rename edit, count field, panel and
 * grids) to a NamedTableStore that does the work: the kind given to the constructor picks
 * ObjectStore or OrganisationStore. The button handlers pass the box text, and for create and
 * remove the box entries too, to the store's create, open, remove or rename. The store answers
 * through the TablePanel overrides here, which fill the box, set the count and show or hide
 * controls. An in-place edit still open in a table is committed through the form's
 * TableEditController before another table opens or the panel shows nothing open. For objects, two
 * timers keep the parameter-names column SG5C and the positions grid SG5 on the same top row.
 */
#include "TablePanelController.h"

#include "Controls.h"
#include "FileNameValidator.h"
#include "Form1.h"
#include "GridView.h"
#include "StringGrid.h"
#include "TableEditController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

TablePanelController::TablePanelController(Form1 &form, NamedTableStore::Kind kind, const Names &names)
    : QObject(&form)
    , m_form(form)
    , m_names(names)
    , m_places(form)
{
    // The store gets this controller as its TablePanel, so everything it shows goes through the
    // overrides below.
    if (kind == NamedTableStore::Kind::Objects)
        m_store = std::make_unique<ObjectStore>(form.session(), m_places, *this);
    else
        m_store = std::make_unique<OrganisationStore>(form.session(), m_places, *this);
    if (auto *box = form.ctl<QComboBox>(QString::fromLatin1(names.box)))
        box->setValidator(new FileNameValidator(box));
    if (auto *edit = form.ctl<QLineEdit>(QString::fromLatin1(names.renameEdit)))
        edit->setValidator(new FileNameValidator(edit));
}

QString TablePanelController::boxText() const
{
    auto *box = m_form.ctl<QComboBox>(QString::fromLatin1(m_names.box));
    return box ? box->currentText() : QString();
}

QStringList TablePanelController::boxEntries() const
{
    QStringList entries;
    if (auto *box = m_form.ctl<QComboBox>(QString::fromLatin1(m_names.box))) {
        for (int i = 0; i < box->count(); ++i)
            entries.append(box->itemText(i));
    }
    return entries;
}

QString TablePanelController::renameText() const
{
    return Controls::editText(m_form, QString::fromLatin1(m_names.renameEdit));
}

void TablePanelController::setEntries(const QStringList &entries)
{
    auto *box = m_form.ctl<QComboBox>(QString::fromLatin1(m_names.box));
    if (!box)
        return;
    // clear() also empties the combo box's edit text, so the typed or chosen name is saved here
    // and put back after the new entries are in.
    const QString text = box->currentText();
    box->clear();
    box->addItems(entries);
    setBoxText(text);
}

void TablePanelController::setBoxText(const QString &text)
{
    auto *box = m_form.ctl<QComboBox>(QString::fromLatin1(m_names.box));
    if (!box)
        return;
    // findText gives -1 for a name that is not listed, and index -1 leaves no item selected.
    // setEditText then shows the name anyway. For example, "A" with entries {"B","C"} ends with no
    // selection and "A" in the edit.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    box->setEditText(text);
}

void TablePanelController::setRenameText(const QString &text)
{
    Controls::setEditText(m_form, QString::fromLatin1(m_names.renameEdit), text);
}

void TablePanelController::setCount(int count)
{
    Controls::setEditText(m_form, QString::fromLatin1(m_names.count), QString::number(count));
}

void TablePanelController::showPanel(bool on)
{
    m_form.setControlVisible(m_names.panel, on);
}

void TablePanelController::showTable(bool on)
{
    m_form.setControlVisible(m_names.grid, on);
}

void TablePanelController::showParams(bool on)
{
    // The organisations panel has no parameter grid (nullptr in its Names), so there it shows
    // nothing and paramGrid() returns null.
    if (m_names.paramGrid)
        m_form.setControlVisible(m_names.paramGrid, on);
}

void TablePanelController::showControlCheck(bool on)
{
    m_form.setControlVisible("Label9", on);
    m_form.setControlVisible("sDateEdit3", on);
}

StringGrid *TablePanelController::paramGrid()
{
    return m_names.paramGrid ? m_form.grid(QString::fromLatin1(m_names.paramGrid)) : nullptr;
}

void TablePanelController::showNoneOpen()
{
    // The caption is about to name no table: an edit still open goes to the table it was made in.
    commitPendingEdit();
    QStringList entries = boxEntries();
    NamedTableStore::sortEntries(entries);
    setEntries(entries);
    m_store->showPanelNoneOpen();
}

// Objects

ObjectsController::ObjectsController(Form1 &form)
    : TablePanelController(form, NamedTableStore::Kind::Objects,
                           {"CmBox0", "EditRen", "CountObj", "sPanel5", "SG5", "SG5C"})
{
    setObjectName(QStringLiteral("ObjectsController"));
    Controls::onTriggered(form, "N1", this, &ObjectsController::N1Click);
    Controls::onClicked(form, "BtnAdd0", this, &ObjectsController::BtnAdd0Click);
    Controls::onClicked(form, "BtnLoad", this, &ObjectsController::BtnLoadClick);
    Controls::onClicked(form, "BtnDel0", this, &ObjectsController::BtnDel0Click);
    Controls::onClicked(form, "BtnRen", this, &ObjectsController::BtnRenClick);
    // ScrolTimer1 makes the names follow the positions, and ScrolTimer2 makes the positions follow
    // the names. Each tick copies one grid's top row to the other.
    if (auto *t = form.findChild<QTimer *>(QStringLiteral("ScrolTimer1")))
        connect(t, &QTimer::timeout, this, &ObjectsController::ScrolTimer1Timer);
    if (auto *t = form.findChild<QTimer *>(QStringLiteral("ScrolTimer2")))
        connect(t, &QTimer::timeout, this, &ObjectsController::Timer1Timer);
    if (GridView *v = form.view(QStringLiteral("SG5")))
        connect(v, &GridView::mouseMove, this, &ObjectsController::SG5MouseMove);
    if (GridView *v = form.view(QStringLiteral("SG5C")))
        connect(v, &GridView::mouseDown, this, &ObjectsController::SG5CMouseDown);
}

void ObjectsController::N1Click()
{
    m_form.setControlVisible("SG7", false);
    // Switching the page already commits open edits through TableEditController's tab handler.
    // showNoneOpen then commits once more before the store shows the empty panel.
    m_form.PageC1()->setCurrentWidget(m_form.ctl(QStringLiteral("TS5")));
    showNoneOpen();
    m_form.setControlVisible("sLabel17", true);
}

void ObjectsController::BtnAdd0Click()
{
    m_store->create(boxText(), boxEntries());
}

void ObjectsController::BtnLoadClick()
{
    m_store->open(boxText());
}

void ObjectsController::BtnDel0Click()
{
    m_store->remove(boxText(), boxEntries());
}

void ObjectsController::BtnRenClick()
{
    m_store->rename(boxText(), renameText());
}

void ObjectsController::followPositions(const Form1 &form)
{
    // Exactly one follower runs after this, so the two grids never copy each other's top row in
    // the same direction at once.
    if (auto *t = form.findChild<QTimer *>(QStringLiteral("ScrolTimer1")))
        t->start();
    if (auto *t = form.findChild<QTimer *>(QStringLiteral("ScrolTimer2")))
        t->stop();
}

void ObjectsController::ScrolTimer1Timer()
{
    StringGrid *positions = m_form.grid(QStringLiteral("SG5"));
    StringGrid *names = m_form.grid(QStringLiteral("SG5C"));
    // Each tick sets the names column's top row from the positions grid. The timer keeps going
    // until SG5CMouseDown stops it.
    if (positions && names)
        names->setTopRow(positions->TopRow());
}

void ObjectsController::Timer1Timer()
{
    StringGrid *positions = m_form.grid(QStringLiteral("SG5"));
    StringGrid *names = m_form.grid(QStringLiteral("SG5C"));
    // Connected to ScrolTimer2: the reverse copy, so scrolling the names column moves the
    // positions.
    if (positions && names)
        positions->setTopRow(names->TopRow());
}

void TablePanelController::commitPendingEdit()
{
    // If the form has no TableEditController child, nothing is committed and the caller goes on.
    if (auto *edits = m_form.findChild<TableEditController *>())
        edits->commitPendingEdit();
}

void TablePanelController::opening()
{
    commitPendingEdit();
}

void ObjectsController::opening()
{
    // The pending edit is saved before the scroll followers are reset for the object being opened.
    TablePanelController::opening();
    followPositions(m_form);
}

void ObjectsController::SG5MouseMove()
{
    followPositions(m_form);
    if (StringGrid *g = m_form.grid(QStringLiteral("SG5")))
        g->setOption(StringGrid::goRowSelect, true);
}

void ObjectsController::SG5CMouseDown()
{
    // A press in the names column makes the positions follow it until the next followPositions
    // call, such as a mouse move over SG5 or opening an object.
    if (auto *t = m_form.findChild<QTimer *>(QStringLiteral("ScrolTimer2")))
        t->start();
    if (auto *t = m_form.findChild<QTimer *>(QStringLiteral("ScrolTimer1")))
        t->stop();
}

// Organisations

OrganisationsController::OrganisationsController(Form1 &form)
    : TablePanelController(form, NamedTableStore::Kind::Organisations,
                           {"CmBox_VS", "EditRen_VS", "CountVS", "sPanel_VS", "SG8", nullptr})
{
    setObjectName(QStringLiteral("OrganisationsController"));
    Controls::onTriggered(form, "D1", this, &OrganisationsController::D1Click);
    Controls::onClicked(form, "BtnAdd_VS", this, &OrganisationsController::BtnAdd_VSClick);
    Controls::onClicked(form, "BtnLoad_VS", this, &OrganisationsController::BtnLoad_VSClick);
    Controls::onClicked(form, "BtnDel_VS", this, &OrganisationsController::BtnDel_VSClick);
    Controls::onClicked(form, "BtnRen_VS", this, &OrganisationsController::BtnRen_VSClick);
}

void OrganisationsController::D1Click()
{
    m_form.setControlVisible("SG7", false);
    // Here the pending edit is committed by showNoneOpen before the page switch, while N1Click
    // switches the page first.
    showNoneOpen();
    m_form.PageC1()->setCurrentWidget(m_form.ctl(QStringLiteral("TS8")));
}

void OrganisationsController::BtnAdd_VSClick()
{
    m_store->create(boxText(), boxEntries());
}

void OrganisationsController::BtnLoad_VSClick()
{
    m_store->open(boxText());
}

void OrganisationsController::BtnDel_VSClick()
{
    m_store->remove(boxText(), boxEntries());
}

void OrganisationsController::BtnRen_VSClick()
{
    m_store->rename(boxText(), renameText());
}
