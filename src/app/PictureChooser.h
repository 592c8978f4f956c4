#pragma once

#include <QString>

class QWidget;

// The open-file dialog that picks a picture to attach; tests put a scripted one in its place.
class PictureChooser
{
public:
    virtual ~PictureChooser() = default;
    // The chosen file, or empty when the dialog was cancelled.
    virtual QString choosePicture() = 0;
};

// OpenPictureDialog1: the system's file dialog with the JPEG filter.
class DialogPictureChooser : public PictureChooser
{
public:
    explicit DialogPictureChooser(QWidget *owner);
    QString choosePicture() override;

    static QString filter() { return QStringLiteral("JPEG Image File (*.jpg)"); }

private:
    QWidget *m_owner;
};
