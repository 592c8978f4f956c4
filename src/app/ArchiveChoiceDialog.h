#pragma once

#include <QDialog>

class QListWidget;

// Choice of one archive among the folders of an archive folder (operational archives of the
// base, reserve copies of a keeper folder), newest first.
class ArchiveChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    ArchiveChoiceDialog(const QString &caption, const QString &root, QWidget *parent = nullptr);

    // The chosen folder (root + "/" + name), or empty when cancelled or nothing is there.
    static QString choose(QWidget *owner, const QString &caption, const QString &root);

private:
    QString m_root;
    QListWidget *m_list = nullptr;
};
