/*
 * Opens the system file dialog over its owner, limited to JPEG files; cancel returns empty.
 */
#include "PictureChooser.h"

#include <QFileDialog>

DialogPictureChooser::DialogPictureChooser(QWidget *owner)
    : m_owner(owner)
{
}

QString DialogPictureChooser::choosePicture()
{
    return QFileDialog::getOpenFileName(m_owner, QString(), QString(), filter());
}
