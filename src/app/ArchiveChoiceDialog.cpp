#include "ArchiveChoiceDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ArchiveChoiceDialog::ArchiveChoiceDialog(const QString &caption, const QString &root, QWidget *parent)
    : QDialog(parent)
    , m_root(QDir::cleanPath(root))
{
    setObjectName(QStringLiteral("ArchiveChoiceDialog"));
    setWindowTitle(QApplication::applicationDisplayName());
    auto *layout = new QVBoxLayout(this);
    QString text = caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    layout->addWidget(new QLabel(text, this));
    auto *place = new QLabel(QDir::toNativeSeparators(m_root), this);
    place->setEnabled(false);
    layout->addWidget(place);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ArchiveList"));
    QFileInfoList folders = QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &f : folders)
        m_list->addItem(f.fileName());
    // No row is chosen, nor current: a list given the focus makes its first row current unless
    // told that none is, and then Space or the arrows start there. A delete or a roll back acts
    // only on a row the user picked.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setCurrentIndex(QModelIndex());
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->count() > 0);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(460, 360);
}

QString ArchiveChoiceDialog::choose(QWidget *owner, const QString &caption, const QString &root)
{
    ArchiveChoiceDialog dialog(caption, root, owner);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosen();
}

QString ArchiveChoiceDialog::chosen() const
{
    const QList<QListWidgetItem *> picked = m_list->selectedItems();
    return picked.isEmpty() ? m_root : m_root + QLatin1Char('/') + picked.first()->text();
}
