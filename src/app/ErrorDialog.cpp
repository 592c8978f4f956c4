/*
 * Builds the modal message dialog: a sunken, centred, word-wrapping label above a centred OK
 * button that accepts it. showText puts the text in the label and waits until the dialog is
 * closed.
 */
#include "ErrorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ErrorDialog::ErrorDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_label(new QLabel(QStringLiteral("Результат здесь"), this))
{
    setObjectName(QStringLiteral("ErrorDialog"));
    setWindowTitle(QStringLiteral("Дравелин"));
    setModal(true);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFrameShape(QFrame::Panel);
    m_label->setFrameShadow(QFrame::Sunken);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setMinimumSize(260, 60);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    // Being the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *v = new QVBoxLayout(this);
    v->addWidget(m_label, 1);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(ok);
    h->addStretch();
    v->addLayout(h);
}

void ErrorDialog::showText(const QString &text)
{
    m_label->setText(text);
    // Blocks here until OK or Escape closes the dialog; the label keeps the text afterwards.
    exec();
}
