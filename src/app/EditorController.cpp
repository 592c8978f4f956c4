/*
 * Drives the instrument editing panel. It connects the panel's buttons by name and reads the
 * panel's boxes into an EditorFields. It passes these to InstrumentEditor or InstrumentRemoval,
 * with the warehouse grid or the write-off grid and the table file named after that grid's tab,
 * then writes back only the fields the operation changed. Each command that changes data first
 * checks editable(). After a change the window's state counts and memSumm are updated, and the
 * catalogue combo boxes are refilled from Catalogues.
 */
#include "EditorController.h"

#include "Controls.h"
#include "DateEdit.h"
#include "Dates.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRemoval.h"
#include "InstrumentRow.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"
#include "StringGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QValidator>

namespace {

// The year box's key filter, applied to everything that enters the box: a typed character or a
// pasted text with a character the filter cancels is refused whole.
class YearKeyFilter : public QValidator
{
public:
    using QValidator::QValidator;

    // The whole input is Invalid when any one character fails CmbYearKeyPress, so pasting "19x5"
    // is refused entirely rather than trimmed to "195"; an empty input passes the loop and is
    // Acceptable.
    State validate(QString &input, int &) const override
    {
        for (const QChar ch : std::as_const(input)) {
            if (!EditorController::CmbYearKeyPress(ch))
                return Invalid;
        }
        return Acceptable;
    }
};

const char *boxName(Catalogues::Kind kind)
{
    switch (kind) {
    case Catalogues::Name:
        return "CmbName";
    case Catalogues::Model:
        return "CmbModel";
    case Catalogues::TechAttr:
        return "CmbTechAttr";
    case Catalogues::Delen:
        return "CmbDelen";
    case Catalogues::Klass:
        return "CmbKlass";
    case Catalogues::Year:
        return "CmbYear";
    }
    return "";
}

QString boxText(const Form1 &w, const char *name)
{
    auto *b = w.ctl<QComboBox>(QString::fromLatin1(name));
    return b ? b->currentText() : QString();
}

QString editText(const Form1 &w, const char *name)
{
    return Controls::editText(w, QString::fromLatin1(name));
}

} // namespace

EditorController::EditorController(Form1 &window)
    : QObject(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("EditorController"));
    // Each button is looked up once, here; a button the window lacks simply stays unconnected.
    auto click = [this](const char *name, void (EditorController::*handler)()) {
        Controls::onClicked(m_window, name, this, handler);
    };
    click("BtnAdd", &EditorController::BtnAddClick);
    click("BtnEdit", &EditorController::BtnEditClick);
    click("sButton16", &EditorController::sButton16Click);
    click("BtnDel", &EditorController::BtnDelClick);
    click("BtnDelSpis", &EditorController::BtnDelSpisClick);
    click("sButton1", &EditorController::sButton1Click);
    click("sButton2", &EditorController::sButton2Click);
    click("sButton3", &EditorController::sButton3Click);
    click("sButton4", &EditorController::sButton4Click);
    click("sButton5", &EditorController::sButton5Click);
    click("sButton6", &EditorController::sButton6Click);
    click("sButton7", &EditorController::sButton7Click);
    click("sButton8", &EditorController::sButton8Click);
    click("sButton12", &EditorController::sButton12Click);
    click("sButton13", &EditorController::sButton13Click);
    click("sButton17", &EditorController::sButton17Click);
    click("sButton18", &EditorController::sButton18Click);
    if (auto *spin = m_window.ctl<QSpinBox>(QStringLiteral("sSpinEdit1")))
        connect(spin, &QSpinBox::textChanged, this, &EditorController::sSpinEdit1Change);
    // Only an editable year box has a line edit to filter; the validator is parented to the box,
    // which owns it.
    if (QComboBox *year = box(m_window, Catalogues::Year); year && year->lineEdit())
        year->lineEdit()->setValidator(new YearKeyFilter(year));
}

bool EditorController::CmbYearKeyPress(QChar key)
{
    // Control characters below 32, backspace among them, pass so editing keys still work; of the
    // printable characters only the ASCII digits pass.
    return key.unicode() < 32 || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

QComboBox *EditorController::box(const Form1 &window, Catalogues::Kind kind)
{
    return window.ctl<QComboBox>(QString::fromLatin1(boxName(kind)));
}

void EditorController::loadBox(const Form1 &window, Catalogues::Kind kind, const QString &text)
{
    QComboBox *b = box(window, kind);
    if (!b)
        return;
    // Clearing also empties the edit text, which is why the wanted text is put back at the end,
    // after the entries.
    b->clear();
    // A catalogue that cannot be read shows no entries; its commands refuse it, and the start
    // names it.
    const TextLines::Read items = Catalogues(window.session()).items(kind);
    if (!items.isFailed())
        b->addItems(Catalogues::boxOrder(items.lines()));
    b->setEditText(text);
}

void EditorController::loadCatalogueBoxes(const Form1 &window)
{
    for (Catalogues::Kind kind : Catalogues::all)
        loadBox(window, kind, QString());
}

bool EditorController::editable() const
{
    const Session &s = m_window.session();
    // The base check comes first, so ReadOnlyGuard is asked only when a base is selected.
    return s.baseSelected() && !ReadOnlyGuard::refused(s);
}

QString EditorController::tableFile(const char *tab) const
{
    QTabWidget *pages = m_window.PageC1();
    // The file is named after the tab's caption: a page whose tab reads T gives DBFDir + "T.dat",
    // so a tab's caption decides which file is used.
    return m_window.session().DBFDir + pages->tabText(pages->indexOf(m_window.ctl(QString::fromLatin1(tab))))
        + QStringLiteral(".dat");
}

EditorFields EditorController::fields() const
{
    // A control the window lacks leaves its field empty; the date field takes the box's text,
    // which for an empty box is the blank mask text, not an empty string.
    EditorFields f;
    f.name = boxText(m_window, "CmbName");
    f.model = boxText(m_window, "CmbModel");
    f.faqN = editText(m_window, "Edit2");
    f.invN = editText(m_window, "Edit3");
    f.grsi = editText(m_window, "sEdit4");
    f.techAttr = boxText(m_window, "CmbTechAttr");
    f.delen = boxText(m_window, "CmbDelen");
    f.klass = boxText(m_window, "CmbKlass");
    f.year = boxText(m_window, "CmbYear");
    if (auto *spin = m_window.ctl<QSpinBox>(QStringLiteral("sSpinEdit1")))
        f.interval = spin->cleanText();
    if (auto *date = m_window.ctl<DateEdit>(QStringLiteral("sDateEdit1")))
        f.date = date->text();
    f.remark = editText(m_window, "sEdit1");
    return f;
}

void EditorController::setFields(const EditorFields &now, const EditorFields &shown)
{
    // Member pointers pair each control with its field; the flag tells a combo box from a plain
    // line edit.
    const struct
    {
        const char *name;
        QString EditorFields::*field;
        bool box;
    } texts[] = {
        {"CmbName", &EditorFields::name, true},         {"CmbModel", &EditorFields::model, true},
        {"Edit2", &EditorFields::faqN, false},          {"Edit3", &EditorFields::invN, false},
        {"sEdit4", &EditorFields::grsi, false},         {"CmbTechAttr", &EditorFields::techAttr, true},
        {"CmbDelen", &EditorFields::delen, true},       {"CmbKlass", &EditorFields::klass, true},
        {"CmbYear", &EditorFields::year, true},         {"sEdit1", &EditorFields::remark, false},
    };
    for (const auto &t : texts) {
        // Only differing fields are written, so controls the operation left alone get no new text
        // and emit no change signals.
        if (now.*t.field == shown.*t.field)
            continue;
        const QString name = QString::fromLatin1(t.name);
        if (!t.box)
            Controls::setEditText(m_window, name, shown.*t.field);
        else if (auto *b = m_window.ctl<QComboBox>(name))
            b->setEditText(shown.*t.field);
    }
    // The interval goes in before the date: a spin set to 0 empties the date box through
    // sSpinEdit1Change, and a differing date is still put in afterwards.
    if (now.interval != shown.interval) {
        if (auto *spin = m_window.ctl<QSpinBox>(QStringLiteral("sSpinEdit1")))
            spin->setValue(shown.interval.toInt());
    }
    if (now.date != shown.date) {
        if (auto *date = m_window.ctl<DateEdit>(QStringLiteral("sDateEdit1")))
            date->setDate(Dates::parse(shown.date).value_or(QDate()));
    }
}

void EditorController::BtnAddClick()
{
    // Bringing the warehouse forward runs the tab switch, which empties the remark box: the
    // instrument still gets the remark the user typed.
    const QString remark = fields().remark;
    m_window.PageC1()->setCurrentWidget(m_window.ctl(QStringLiteral("TS1")));
    if (fields().remark != remark)
        Controls::setEditText(m_window, QStringLiteral("sEdit1"), remark);
    // The page switch and the remark restore happen even when editing is refused, so the warehouse
    // page is shown either way.
    if (!editable())
        return;
    StringGrid *sg1 = m_window.grid(QStringLiteral("SG1"));
    const EditorFields before = fields();
    EditorFields after = before;
    // add works on the copy and may change it; setFields then shows only what it changed, whether
    // or not the instrument was added.
    const auto result = InstrumentEditor(m_window.session(), *sg1, tableFile("TS1")).add(after);
    setFields(before, after);
    if (!result.added)
        return;

    // Show the new instrument at the bottom of the list, selected.
    int visibleRows = 1;
    if (GridView *v = m_window.view(QStringLiteral("SG1")))
        visibleRows = qMax(1, v->viewport()->height() / qMax(1, sg1->DefaultRowHeight()));
    // With a 200-pixel viewport and 20-pixel rows, 10 rows fit; with 50 rows the top row becomes
    // 40, so the last ten rows, the new one included, are shown.
    sg1->setTopRow(sg1->RowCount() - visibleRows);
    // Selects the whole new row across every instrument column.
    sg1->setSelection(QRect(QPoint(0, result.row), QPoint(InstrumentColumns - 1, result.row)));
    m_window.AutoSizeSG1Cols();
    m_window.setMemSumm(m_window.memSumm() + 1);
    m_window.countStates(QStringLiteral("SG1"));
    // Each catalogue box is refilled, keeping the text it shows.
    for (Catalogues::Kind kind : Catalogues::all) {
        if (QComboBox *b = box(m_window, kind))
            loadBox(m_window, kind, b->currentText());
    }
    // The confirmation comes last, once the grid and boxes already show the new instrument.
    if (!result.confirmation.isEmpty())
        m_window.session().prompts().showMessage(result.confirmation);
}

void EditorController::BtnEditClick()
{
    if (!editable())
        return;
    const EditorFields before = fields();
    EditorFields after = before;
    const auto outcome =
        InstrumentEditor(m_window.session(), *m_window.grid(QStringLiteral("SG1")), tableFile("TS1")).edit(after);
    // As in BtnAddClick, the fields are written back whatever the outcome; the grid is resized and
    // recounted only when the edit was saved.
    setFields(before, after);
    if (outcome == InstrumentEditor::EditOutcome::Saved) {
        m_window.AutoSizeSG1Cols();
        m_window.countStates(QStringLiteral("SG1"));
    }
}

void EditorController::sButton16Click()
{
    // Writes the cleared values into each control that does not already hold them; no data
    // changes, so editable() is not asked.
    setFields(fields(), EditorFields::cleared());
}

void EditorController::sSpinEdit1Change()
{
    auto *spin = m_window.ctl<QSpinBox>(QStringLiteral("sSpinEdit1"));
    // cleanText drops any prefix and suffix, so only an interval of exactly 0 empties the date.
    if (spin && spin->cleanText() == QLatin1String("0")) {
        if (auto *date = m_window.ctl<DateEdit>(QStringLiteral("sDateEdit1")))
            date->setDate(QDate());
    }
}

void EditorController::plusClick(Catalogues::Kind kind)
{
    QComboBox *b = box(m_window, kind);
    if (!b || !editable())
        return;
    const QString text = b->currentText();
    // The box is refilled with the same text only when the catalogue took it, so the new entry
    // stays in the box.
    if (Catalogues(m_window.session()).plus(kind, text))
        loadBox(m_window, kind, text);
}

void EditorController::minusClick(Catalogues::Kind kind)
{
    QComboBox *b = box(m_window, kind);
    if (!b || !editable())
        return;
    // After a removal the box is refilled with its text emptied; a failed removal leaves the box
    // as it was.
    if (Catalogues(m_window.session()).minus(kind, b->currentText()))
        loadBox(m_window, kind, QString());
}

void EditorController::BtnDelClick()
{
    if (!editable())
        return;
    // memSumm drops by one and the states are recounted only when the removal reports success.
    if (InstrumentRemoval(m_window.session())
            .run(InstrumentRemoval::Command::Delete, *m_window.grid(QStringLiteral("SG1")), tableFile("TS1"))) {
        m_window.countStates(QStringLiteral("SG1"));
        m_window.setMemSumm(m_window.memSumm() - 1);
    }
}

void EditorController::BtnDelSpisClick()
{
    if (!editable())
        return;
    // Same as BtnDelClick, but on the written-off list SG4 and the file of its tab TS4.
    if (InstrumentRemoval(m_window.session())
            .run(InstrumentRemoval::Command::WriteOff, *m_window.grid(QStringLiteral("SG4")), tableFile("TS4"))) {
        m_window.countStates(QStringLiteral("SG4"));
        m_window.setMemSumm(m_window.memSumm() - 1);
    }
}
