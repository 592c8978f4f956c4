/*
 * Builds the modal "about" dialog: the program icon on the left, a column of word-wrapped labels
 * on the right, an optional clickable web link, and an OK button at the bottom right. The first
 * box constructed is recorded in a file-scope pointer so that instance() can return it, and the
 * destructor clears that pointer only for that same box. The version label is kept in m_version
 * with a placeholder text, and the caller fills it through Label1() before showing the box.
 */
#include "AboutBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The first AboutBox constructed. Later boxes do not replace it, and it goes back to null only
// when that same box is destroyed.
AboutBox *g_instance = nullptr;

// Makes a word-wrapped label with an object name, so it can be found with findChild, and an
// optional bold font. The label is parented so the dialog owns it.
QLabel *namedLabel(const char *name, const QString &text, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

// Delegates with the address fixed at build time, so a build without the macro gets no link label.
AboutBox::AboutBox(QWidget *parent)
    : AboutBox(builtWebAddress(), parent)
{
}

QString AboutBox::builtWebAddress()
{
#ifdef DRAVELIN_WEB_ADDRESS
    // The macro must expand to a string literal for QStringLiteral to accept it.
    return QStringLiteral(DRAVELIN_WEB_ADDRESS);
#else
    return {};
#endif
}

AboutBox::AboutBox(const QString &webAddress, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе Дравелин"));
    setModal(true);
    // A second box made while the first lives leaves the pointer on the first.
    if (!g_instance)
        g_instance = this;

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // Without an application window icon a standard style icon is used, so the icon label is never
    // blank.
    const QIcon appIcon = QApplication::windowIcon().isNull()
                              ? style()->standardIcon(QStyle::SP_ComputerIcon)
                              : QApplication::windowIcon();
    icon->setPixmap(appIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->addWidget(namedLabel("ProductName", QStringLiteral("Дравелин мульти"), true, this));
    // "Версия" is only a placeholder. The caller replaces it through Label1().
    m_version = namedLabel("Label1", QStringLiteral("Версия"), true, this);
    text->addWidget(m_version);
    text->addWidget(namedLabel("Label3",
                               QStringLiteral("Базы на локальном диске, на Гугл диске и в облаке Диск-О"), true,
                               this));
    text->addWidget(namedLabel("Comments",
                               QStringLiteral("Реестр средств измерений и приборов КИП и А метрологической службы.\n"
                                              "Учёт приборов на складе, в поверке, в ремонте, на объектах и в "
                                              "сторонних организациях.\n"
                                              "Контроль сроков поверки, графики поверки, отчёты и паспорта приборов."),
                               false, this));
    text->addWidget(namedLabel("Copyright", QStringLiteral("Программа распространяется как есть, без гарантий."),
                               false, this));
    if (!webAddress.isEmpty()) {
        // Escaping keeps &, <, > and quotes in the address from breaking the anchor markup. The
        // same escaped text serves as both href and visible text, while the tooltip shows the raw
        // address.
        const QString escaped = webAddress.toHtmlEscaped();
        QLabel *link = namedLabel("WebLink", QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped), false, this);
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // A click opens the address in the system browser instead of only emitting linkActivated.
        link->setOpenExternalLinks(true);
        link->setToolTip(webAddress);
        text->addWidget(link);
    }

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // Enter presses OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(ok);
    v->addLayout(h);
    // Keeps the wrapped labels from being squeezed narrow.
    setMinimumWidth(420);
}

AboutBox::~AboutBox()
{
    // Destroying a box other than the recorded one leaves instance() pointing at the first box.
    if (g_instance == this)
        g_instance = nullptr;
}

AboutBox *AboutBox::instance()
{
    return g_instance;
}
