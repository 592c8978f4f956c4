#include "Form1.h"

#include "ArchiveMenus.h"
#include "CellPainter.h"
#include "Controls.h"
#include "DateEdit.h"
#include "FontTextWidth.h"
#include "FtpPanel.h"
#include "GridView.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"
#include "TableEditController.h"
#include "VerificationState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QTabWidget>

namespace {

// Swallows every input of the user once the run has let its base go, except in a message box: the
// one thing such a run may still say (that the next run could not be started) must be answerable.
class NoInput : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isInput(event->type()))
            return QObject::eventFilter(watched, event);
        auto *widget = qobject_cast<QWidget *>(watched);
        return !(widget && qobject_cast<QMessageBox *>(widget->window()));
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

Form1::Form1(Session &session, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Form1"));
    resize(1251, 688);
    // The register's layout was drawn for a small 11-pixel font: the fitted columns of a list
    // then fit the window.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    buildWindow();
    m_textWidth = fontTextWidth(font());
    wireFeatures();
    // A date box left with a text that is no date says so instead of dropping it unseen.
    for (DateEdit *box : findChildren<DateEdit *>()) {
        connect(box, &DateEdit::refused, this, [this](const QString &text) {
            m_session.prompts().showMessage(QStringLiteral("\"%1\" - не дата.\r\nВведите день, месяц и год цифрами, "
                                                           "например 05.03.2024,\r\nили выберите дату в календаре.")
                                                .arg(text.trimmed()));
        });
    }
}

Form1::~Form1()
{
    FormDestroy();
    // The features filter the events of the window's widgets and are connected to their
    // signals: they go first, while the window is still whole, so that nothing of theirs runs
    // while the widgets are destroyed after this window's own part is gone.
    while (!m_features.isEmpty())
        delete m_features.takeLast();
}

StringGrid *Form1::grid(const QString &name) const
{
    GridView *v = m_views.value(name);
    return v ? v->grid() : nullptr;
}

GridView *Form1::makeGrid(const QString &name, int cols, int rows, int colWidth, int rowHeight, int mode,
                          QWidget *parent)
{
    auto *model = new StringGrid(cols, rows, this);
    model->setObjectName(name);
    model->setDefaultColWidth(colWidth);
    model->setDefaultRowHeight(rowHeight);
    auto *v = new GridView(model, name, parent);
    const Session *s = &m_session;
    auto *painter = new CellPainter(
        static_cast<CellPainter::Mode>(mode), model, [s] { return s->clock().today(); },
        [s] { return s->warnDays(); }, v);
    painter->setRefusal([s](const QString &why) { s->prompts().showError(why); });
    v->setItemDelegate(painter);
    m_views.insert(name, v);
    return v;
}

void Form1::setControlEnabled(const char *name, bool on)
{
    const QString n = QString::fromLatin1(name);
    if (auto *a = findChild<QAction *>(n))
        a->setEnabled(on);
    else if (QWidget *c = ctl(n))
        c->setEnabled(on);
}

void Form1::setControlVisible(const char *name, bool on)
{
    const QString n = QString::fromLatin1(name);
    if (auto *a = findChild<QAction *>(n))
        a->setVisible(on);
    else if (QWidget *c = ctl(n))
        c->setVisible(on);
}

void Form1::autoSizeCols(const QString &name)
{
    StringGrid *g = grid(name);
    if (!g)
        return;
    static const QHash<QString, ColumnFit::Layout> layouts = {
        {QStringLiteral("SG1"), ColumnFit::Layout::List},      {QStringLiteral("SG2"), ColumnFit::Layout::List},
        {QStringLiteral("SG3"), ColumnFit::Layout::List},      {QStringLiteral("SG4"), ColumnFit::Layout::List},
        {QStringLiteral("SG8"), ColumnFit::Layout::List},      {QStringLiteral("SG5"), ColumnFit::Layout::Object},
        {QStringLiteral("SG7"), ColumnFit::Layout::WholeBase}, {QStringLiteral("SGPrint"), ColumnFit::Layout::Print},
        {QStringLiteral("SG10"), ColumnFit::Layout::Journal},  {QStringLiteral("SG10H"), ColumnFit::Layout::JournalH},
        {QStringLiteral("SG9"), ColumnFit::Layout::Planning},
    };
    const auto layout = layouts.value(name, ColumnFit::Layout::List);
    // The window's client width: the central widget spans it once laid out, but start-up fits the
    // lists before the window is first shown, while the central widget still has no size of its own.
    const int cw = width();
    int paramWidth = 0;
    if (GridView *param = view(QStringLiteral("SG5C")))
        paramWidth = param->width();
    ColumnFit::fit(*g, layout, cw, m_textWidth, paramWidth, &m_fitCaches[name]);
    if (layout == ColumnFit::Layout::Planning) {
        // The schedule layout hides the list's search and export controls.
        const bool schedule = g->ColCount() == 27;
        for (const char *n : {"sBtn_ShowDevice", "sBtn_HideWord", "CmbSearch", "sEditObrWord", "sEditObr", "sBtn_Stop"}) {
            if (QWidget *w = ctl(QString::fromLatin1(n)))
                w->setVisible(!schedule);
        }
        if (auto *a = findChild<QAction *>(QStringLiteral("Menu_ExportStat")))
            a->setVisible(!schedule);
    }
}

void Form1::countStates(const QString &gridName)
{
    static const QHash<QString, QStringList> counters = {
        {QStringLiteral("SG1"), {"Edit34", "Edit1", "Edit4", "Edit24"}},
        {QStringLiteral("SG2"), {"Edit35", "Edit5", "Edit6", "Edit25"}},
        {QStringLiteral("SG3"), {"Edit36", "Edit7", "Edit8", "Edit26"}},
        {QStringLiteral("SG4"), {"Edit37", "Edit9", "Edit10", "Edit27"}},
        {QStringLiteral("SG5"), {"Edit38", "Edit11", "Edit12", "Edit28"}},
        {QStringLiteral("SG8"), {"Edit39", "Edit19", "Edit20", "Edit29"}},
    };
    StringGrid *g = grid(gridName);
    if (!g || !counters.contains(gridName))
        return;
    const auto n = VerificationState::CountVerificationStates(*g, m_session.clock().today(), m_session.warnDays());
    const QStringList &names = counters[gridName];
    const int values[4] = {n.good, n.expiring, n.finished, n.without};
    for (int i = 0; i < 4; ++i)
        Controls::setEditText(*this, names[i], QString::number(values[i]));
}

int Form1::memSumm() const
{
    return Controls::editText(*this, QStringLiteral("MemSumm")).toInt();
}

void Form1::setMemSumm(int count)
{
    Controls::setEditText(*this, QStringLiteral("MemSumm"), QString::number(count));
}

void Form1::FormResize()
{
    for (const char *n : {"SG1", "SG2", "SG3", "SG4", "SG5", "SG7", "SG8"})
        autoSizeCols(QString::fromLatin1(n));
}

Form1::StartSize Form1::startSize(const QSize &screen) const
{
    // Room for the window's frame and title, the grid's border and its vertical scroll bar.
    constexpr int FrameWidth = 40;
    constexpr int FrameHeight = 40;
    int columns = 0;
    if (const StringGrid *g = grid(QStringLiteral("SG1"))) {
        for (int c = 0; c + 1 < g->ColCount(); ++c)
            columns += std::max(0, g->ColWidths(c));
    }
    const QSize wanted(std::max(width(), columns + GridView::LastColumnMinimum + FrameWidth), height());
    if (wanted.width() > screen.width() || wanted.height() + FrameHeight > screen.height())
        return {screen, true};
    return {wanted, false};
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void Form1::MenuOutClick()
{
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A send from the FTP panel runs to its end under its dialog; the window closes after it.
    if (FtpPanel *ftp = FtpPanel::of(*this); ftp && ftp->holdClose()) {
        event->ignore();
        return;
    }
    // An in-place edit still open goes to its file before anything else reads or copies it.
    if (auto *edits = findChild<TableEditController *>())
        edits->commitPendingEdit();
    if (!m_closed) {
        m_closed = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
}

void Form1::Restart()
{
    // The next run tidies half-made archives away: this run's must be whole first.
    if (auto *archives = findChild<ArchiveMenus *>())
        archives->awaitArchive();
    // The last write of this run into its base, while the base is still its own.
    if (!m_namesSaved && !m_closed) {
        m_namesSaved = true;
        if (Error e = saveParameterNames())
            m_session.prompts().showError(*e);
    }
    // From here on the base is the next run's: this one writes nothing, takes no input and
    // waits for nothing more, whatever it was doing.
    m_session.baseLetGo = true;
    if (!m_inputStopped) {
        m_inputStopped = true;
        qApp->installEventFilter(new NoInput(this));
    }
    emit runEnding();
    hide();
    // The new run takes the busy lock: this one lets it go first.
    m_session.busyHold.release();
    // The files that the caller changed are in place either way; a start that failed is told so the
    // user knows to start the program again.
    if (!m_session.platform.launcher->start(m_session.ExecutablePath)) {
        m_session.prompts().showError(QStringLiteral("Не удалось запустить программу заново: ")
                                      + QDir::toNativeSeparators(m_session.ExecutablePath)
                                      + QStringLiteral("\rЗапустите её снова."));
    }
    // Leave the loop without close events: only the window's destruction runs.
    m_restartAsked = true;
    QCoreApplication::exit(0);
}

int Form1::runEventLoop()
{
    if (m_restartAsked)
        return 0;
    return QCoreApplication::exec();
}
