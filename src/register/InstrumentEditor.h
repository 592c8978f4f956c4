#pragma once

#include "FileTransaction.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class StringGrid;
struct Session;

// The texts of the instrument editor's fields, as the user left them. The commands read them and
// leave them as the editor is to show them afterwards.
struct EditorFields
{
    // The date box's text while it holds no date.
    static inline const QString NoDate = QStringLiteral("  .  .    ");

    // Every field has an initializer: a designated initializer names only the fields it fills.
    QString name{};     // CmbName
    QString model{};    // CmbModel
    QString faqN{};     // Edit2
    QString invN{};     // Edit3
    QString grsi{};     // sEdit4
    QString techAttr{}; // CmbTechAttr
    QString delen{};    // CmbDelen
    QString klass{};    // CmbKlass
    QString year{};     // CmbYear
    QString interval = QStringLiteral("12"); // sSpinEdit1
    QString date = NoDate;                   // sDateEdit1, "dd.mm.yyyy" or NoDate
    QString remark{};                        // sEdit1 of the status panel

    bool hasDate() const { return date != NoDate && !date.trimmed().isEmpty(); }
    // The editor after "Очистить поля ввода".
    static EditorFields cleared();
    bool operator==(const EditorFields &) const = default;
};

// Adding an instrument to the warehouse list and editing a warehouse row, with the number
// registries, the catalogues and the journal. Every check runs before anything changes; the table,
// the registries, the catalogues and the journal record are written in one transaction.
class InstrumentEditor
{
public:
    // sg1: the warehouse grid; tableFile: its table file (DBFDir + caption of TS1 + ".dat").
    InstrumentEditor(const Session &session, StringGrid &sg1, QString tableFile);

    struct AddResult
    {
        bool added = false;
        int row = -1;         // the row that took the instrument
        // The message to show once the window is brought up to date; empty when the add stands
        // but a fault was shown instead (its journal record lost, or left for the next start).
        QString confirmation;
    };
    // "Добавить СИ". Shows the refusals and faults itself; the caller shows the confirmation.
    AddResult add(EditorFields &fields) const;

    enum class EditOutcome {
        Nothing,  // no row to edit, or read-only mode
        Declined, // "Нет" to the question; the editor was cleared
        Refused,  // a number already in use; the numbers were emptied, the rest stays
        Failed,   // a value that cannot be used, or the table could not be saved; nothing changed
        Saved,    // the row (possibly unchanged) was saved; the editor was cleared
    };
    // "Редактировать СИ" on the grid's current row.
    EditOutcome edit(EditorFields &fields) const;

    // Column 1 in lower case is exactly "манометр".
    static bool isManometer(const QString &name);
    // The control-check remark of a manometer verified on `verified`.
    static QString controlCheckPlan(const QDate &verified, const QString &remark);
    // A verification interval in whole months, or none.
    static std::optional<int> interval(const QString &text);

private:
    // Gives the date of the date box, or shows the fault.
    std::optional<QDate> dateOf(const EditorFields &fields) const;
    std::optional<int> intervalOf(const EditorFields &fields) const;
    enum class Number { Free, Taken, Unknown };
    // Whether the number stands in the registry. Taken: the user is told and the editor's numbers
    // are emptied; Unknown: the registry could not be read, and the user is told why.
    Number numberInUse(const QString &registry, const QString &number, const QString &what, bool beep,
                       EditorFields &fields) const;
    // A registry's change that goes with the table's save: the number released and the one given.
    struct NumberChange
    {
        QString file, removed, added;
    };
    enum class Saved {
        Not,   // nothing changed; the reason was shown
        Told,  // the change stands, but a fault was shown (a lost record, or one the next start finishes)
        Whole, // the change stands, written whole
    };
    // Saves the table with the registry changes, the other files' changes (the catalogues of an
    // add) and the journal record in one transaction. When that does not stand, every file is as
    // it was and the reason is shown after notDone.
    Saved saveTogether(const std::vector<NumberChange> &numbers, const QList<FileTransaction::Change> &others,
                       std::optional<FileTransaction::Change> record, const QString &notDone) const;

    const Session &m_session;
    StringGrid &m_grid;
    QString m_tableFile;
};
