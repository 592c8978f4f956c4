#pragma once

#include <QDialog>

class QListWidget;

// Choice of one archive among the folders of an archive folder (operational archives of the
// base, reserve copies of a keeper folder), newest first. Nothing is chosen until the user picks a
// row: OK or Enter without a pick answers with the archive folder itself, which no command takes
// for an archive.
class ArchiveChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    ArchiveChoiceDialog(const QString &caption, const QString &root, QWidget *parent = nullptr);

    // The picked folder (root + "/" + name), the root when nothing was picked.
    QString chosen() const;

    // chosen() after OK, empty when cancelled or nothing is there.
    static QString choose(QWidget *owner, const QString &caption, const QString &root);

private:
    QString m_root;
    QListWidget *m_list = nullptr;
};
