/*
 * Wires the reports tab into a journal viewer. The constructor builds the history controls in
 * sPanel9 and then connects the radio buttons and push buttons by name. sRBlogClick loads the
 * journal file into SG10 and checks it against the size limit, while sRBreportClick hides and
 * empties the journal views. sButton14Click clears the journal and reloads SG10 from the path that
 * sRBlogClick stored in m_histPath. sButton15Click reloads the journal through the radio handlers
 * before it filters SG10 into SG10H, and sButtonXClick goes back from SG10H to SG10.
 */
#include "JournalController.h"

#include "Controls.h"
#include "Form1.h"
#include "JournalView.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Rows of the journal in view when it opens: the newest records and the empty last row.
constexpr int RowsInView = 33;

using Controls::named;

} // namespace

// Every control gets an object name because the controller and the form find it later by that name
// only. This must run before the constructor connects sButton15 and sButtonX, which are created
// here.
void JournalController::buildHistoryPanel(QWidget *panel)
{
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(4, 2, 4, 2);
    // The hints keep the wording the users have always read, slips included.
    auto *number = named(new QLineEdit(panel), "sEdit5");
    number->setToolTip(QStringLiteral("Номер как есть. Регистр не имеет значания"));
    number->setMinimumWidth(120);
    h->addWidget(number);
    auto *factory = named(new QRadioButton(QStringLiteral("Зав. №"), panel), "NumFaq");
    // Factory number is the default, so sButton15Click searches FactoryNumberCol unless NumInv is
    // checked.
    factory->setChecked(true);
    h->addWidget(factory);
    h->addWidget(named(new QRadioButton(QStringLiteral("Инв. №"), panel), "NumInv"));
    auto *history = named(new QPushButton(QStringLiteral("История СИ"), panel), "sButton15");
    history->setToolTip(QStringLiteral("Истори одного СИ"));
    h->addWidget(history);
    auto *back = named(new QPushButton(QStringLiteral("X"), panel), "sButtonX");
    back->setToolTip(QStringLiteral("Вернуться в лог событий"));
    back->setMaximumWidth(32);
    h->addWidget(back);
    h->addStretch();
}

JournalController::JournalController(Form1 &form)
    : QObject(&form)
    , m_form(form)
{
    setObjectName(QStringLiteral("JournalController"));
    // Without sPanel9 none of the history controls exist, and the lookups of sButton15 and
    // sButtonX below find nothing to connect.
    if (QWidget *panel = form.ctl(QStringLiteral("sPanel9")))
        buildHistoryPanel(panel);

    if (QRadioButton *log = radio("sRBlog")) {
        // toggled fires on both check and uncheck; only the button being checked runs its handler,
        // so switching from one radio to the other runs one handler, not two.
        connect(log, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                sRBlogClick();
        });
    }
    if (QRadioButton *report = radio("sRBreport")) {
        connect(report, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                sRBreportClick();
        });
    }
    const std::pair<const char *, void (JournalController::*)()> buttons[] = {
        {"sButton14", &JournalController::sButton14Click},
        {"sButton15", &JournalController::sButton15Click},
        {"sButtonX", &JournalController::sButtonXClick},
    };
    for (const auto &[name, handler] : buttons)
        Controls::onClicked(form, name, this, handler);
}

QRadioButton *JournalController::radio(const char *name) const
{
    return m_form.ctl<QRadioButton>(QString::fromLatin1(name));
}

// setChecked(true) on an unchecked button emits toggled(true), which runs the handler through the
// constructor's connection. A button that is already checked emits nothing, so the handler is
// called directly instead. The handler argument is therefore used only in the first branch, and
// the second relies on the connection made for sRBlog and sRBreport.
void JournalController::select(QRadioButton *button, void (JournalController::*handler)())
{
    if (!button)
        return;
    if (button->isChecked())
        (this->*handler)();
    else
        button->setChecked(true); // runs the handler through toggled()
}

void JournalController::sRBlogClick()
{
    const Session &s = m_form.session();
    // The signal is blocked so that checking the button here does not run this method a second
    // time through toggled. When the call comes from toggled, the button is already checked and
    // this step is skipped.
    if (QRadioButton *log = radio("sRBlog"); log && !log->isChecked()) {
        const QSignalBlocker quiet(log);
        log->setChecked(true);
    }
    m_form.setControlVisible("sPanel9", true);

    StringGrid *journal = m_form.grid(QStringLiteral("SG10"));
    if (!journal)
        return;
    m_histPath = JournalView::historyPath(s);
    // When the file cannot be loaded, records counts as 0, the count label and grid stay as they
    // were, and the limit check below still runs.
    const std::optional<int> loaded = JournalView::load(m_histPath, *journal);
    const int records = loaded.value_or(0);
    if (loaded) {
        if (auto *count = m_form.ctl<QLabel>(QStringLiteral("Label16"))) {
            count->setText(QString::number(records) + QStringLiteral(" записей"));
            count->show();
        }
        m_form.setControlVisible("sMemo1", false);
        m_form.setControlVisible("SG10", true);
        // The RowsInView rows up to the end stay in view. For example, with RowCount 51 the top
        // row becomes 51 - 33 = 18.
        if (records > RowsInView)
            journal->setTopRow(journal->RowCount() - RowsInView);
    }

    // No value means the limit from the settings is unusable: an error is shown and the columns
    // are not resized.
    const std::optional<bool> over = JournalView::overLimit(s.LogSizeLimit, records);
    if (!over) {
        s.prompts().showError(JournalView::badLimitMessage(s.LogSizeLimit));
        return;
    }
    // Past the limit, the record count label is hidden and the clear button is offered instead.
    if (*over) {
        s.prompts().showMessage(JournalView::limitMessage(s.LogSizeLimit));
        // A reader of the base cannot start a new journal: the button stays away.
        if (!s.readOnly())
            m_form.setControlVisible("sButton14", true);
        m_form.setControlVisible("Label16", false);
    }
    m_form.AutoSizeSG10Cols();
}

void JournalController::sRBreportClick()
{
    // sMemo1 is hidden with the rest and shown again at the end, so it is the only view left
    // visible.
    for (const char *n : {"sMemo1", "SG10", "SG10H", "sPanel9"})
        m_form.setControlVisible(n, false);
    if (StringGrid *journal = m_form.grid(QStringLiteral("SG10"))) {
        // The journal cells are emptied so that a later view starts from a freshly loaded file.
        for (int c = 0; c < journal->ColCount(); ++c)
            journal->clearCol(c);
    }
    m_form.setControlVisible("sButton14", false);
    m_form.setControlVisible("sMemo1", true);
}

void JournalController::sButton14Click()
{
    const Session &s = m_form.session();
    // On failure the grid keeps its current content and the clear button stays visible.
    if (const Error failed = JournalView::clear(s)) {
        s.prompts().showError(*failed);
        return;
    }
    // m_histPath is empty when the journal view was never opened, so it is worked out here the
    // same way sRBlogClick does it.
    if (m_histPath.isEmpty())
        m_histPath = JournalView::historyPath(s);
    if (StringGrid *journal = m_form.grid(QStringLiteral("SG10"))) {
        for (int c = 0; c < journal->ColCount(); ++c)
            journal->clearCol(c);
        // The grid is emptied first so that it holds only what the cleared file contains.
        TableFile::LoadGridFromFile(m_histPath, *journal);
    }
    m_form.AutoSizeSG10Cols();
    m_form.setControlVisible("sButton14", false);
}

void JournalController::sButton15Click()
{
    const Session &s = m_form.session();
    // A missing NumInv counts as unchecked, so the factory number column is used.
    const int col = radio("NumInv") && radio("NumInv")->isChecked() ? JournalView::InventoryNumberCol
                                                                     : JournalView::FactoryNumberCol;
    auto *number = m_form.ctl<QLineEdit>(QStringLiteral("sEdit5"));
    if (!number || number->text().isEmpty()) {
        s.prompts().showMessage(QStringLiteral("Введите искомый номер СИ"));
        return;
    }
    // The text is copied before the reload below, because the box is emptied at the end.
    const QString sought = number->text();
    // The journal is read again, so the history holds every record written until now.
    select(radio("sRBreport"), &JournalController::sRBreportClick);
    select(radio("sRBlog"), &JournalController::sRBlogClick);

    StringGrid *journal = m_form.grid(QStringLiteral("SG10"));
    StringGrid *history = m_form.grid(QStringLiteral("SG10H"));
    if (!journal || !history)
        return;
    // The history is taken from the rows of SG10 whose value in col matches sought, and written
    // into SG10H.
    JournalView::history(*journal, col, sought, *history);
    m_form.setControlVisible("SG10", false);
    m_form.setControlVisible("SG10H", true);
    number->clear();
    m_form.AutoSizeSG10HCols();
}

// SG10H is sized before it is hidden, and SG10 is sized after it is shown again.
void JournalController::sButtonXClick()
{
    m_form.AutoSizeSG10HCols();
    m_form.setControlVisible("SG10H", false);
    m_form.setControlVisible("SG10", true);
    m_form.AutoSizeSG10Cols();
}
