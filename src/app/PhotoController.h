#pragma once

#include "Error.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include <memory>

class Form1;
class PhotoStore;
class PictureChooser;
class QCheckBox;
class QLabel;

// Photos of the instruments on the tab "Паспорта и фото": in photo mode ("Режим Фото") a press
// on a row of SG7 shows the photo of its type and make in sPanel7; the context menu of SG7
// attaches a JPEG to the row's type and make (N39), deletes it (E1) or deletes all photos (N40).
// The tab switch runs the revision of the "Photo" folder through N42 over the whole-base text it
// has just built. A base open for reading only keeps its photos as they are.
class PhotoController : public QObject
{
    Q_OBJECT

public:
    explicit PhotoController(Form1 &form);
    ~PhotoController() override;
    static PhotoController *of(const Form1 &form);

    void setChooser(std::unique_ptr<PictureChooser> chooser);

    void SG7MouseDown(Qt::MouseButton button, QPoint pos);
    void ModeBox1Click();
    void N39Click();
    void E1Click();
    void N40Click();
    // Deletes the photos whose type and make no longer stands in the whole-base text of the
    // passports tab; nothing outside a rebuild of that tab.
    void N42Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PhotoStore store() const;
    QCheckBox *modeBox() const;
    QLabel *panel() const;
    QLabel *image() const;
    QString currentModel() const;
    // Refuses a change of the photos in read-only mode; true when refused.
    bool refusedReadOnly() const;
    // Loads a picture into sImage1; false (and the image emptied) when it cannot be read.
    bool showPicture(const QString &file, const QByteArray &bytes);
    void emptyImage();
    void fitPicture();

    Form1 &m_form;
    std::unique_ptr<PictureChooser> m_chooser;
    QPointer<QLabel> m_image; // sImage1
    QPixmap m_picture; // the photo as loaded; sImage1 shows it fitted to its size
};
