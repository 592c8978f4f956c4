/*
 * Shows and manages the photos of the instrument types listed in SG7. Every file operation goes
 * through a PhotoStore made fresh from the session's BaseDir. A press on SG7 in photo mode reads
 * the photo of the row's model and puts it into sImage1. m_picture keeps the full-size photo, and
 * the event filter scales it again whenever sImage1 is resized. The changing commands check the
 * row, read-only mode and the name before they touch the store.
 */
#include "PhotoController.h"

#include "Controls.h"
#include "Hourglass.h"

#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "PhotoStore.h"
#include "PictureChooser.h"
#include "Prompts.h"
#include "ReadOnlyGuard.h"
#include "Session.h"
#include "StringGrid.h"
#include "WholeBaseController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>

namespace {

// Caption of sPanel7 when a row has no photo or its photo cannot be shown.
const QString NoPhoto = QStringLiteral("Нет фото");

} // namespace

PhotoController::PhotoController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_chooser(std::make_unique<DialogPictureChooser>(&form))
{
    setObjectName(QStringLiteral("PhotoController"));
    // Only the button and position are passed on; the keyboard modifiers are dropped.
    if (GridView *v = form.view(QStringLiteral("SG7"))) {
        connect(v, &GridView::mouseDown, this,
                [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { SG7MouseDown(b, pos); });
    }
    if (QCheckBox *mode = modeBox())
        connect(mode, &QCheckBox::toggled, this, &PhotoController::ModeBox1Click);
    const std::pair<const char *, void (PhotoController::*)()> items[] = {
        {"N39", &PhotoController::N39Click},
        {"E1", &PhotoController::E1Click},
        {"N40", &PhotoController::N40Click},
        {"N42", &PhotoController::N42Click},
    };
    for (const auto &[name, handler] : items)
        Controls::onTriggered(form, name, this, handler);
    // The label is looked up once and kept as a QPointer, so the event filter and the image calls
    // see null once the label is gone.
    m_image = form.ctl<QLabel>(QStringLiteral("sImage1"));
    if (QLabel *img = image()) {
        // The picture covers the panel's "Нет фото" while it is shown.
        img->setAutoFillBackground(true);
        img->setMinimumSize(1, 1);
        img->installEventFilter(this);
    }
}

PhotoController::~PhotoController() = default;

// The lookup works because the constructor sets this object name and the form is the parent.
PhotoController *PhotoController::of(const Form1 &form)
{
    return form.findChild<PhotoController *>(QStringLiteral("PhotoController"));
}

void PhotoController::setChooser(std::unique_ptr<PictureChooser> chooser)
{
    m_chooser = std::move(chooser);
}

// A new store is made on each call, so it always uses the BaseDir the session has at that moment.
PhotoStore PhotoController::store() const
{
    return PhotoStore(m_form.session().BaseDir);
}

QCheckBox *PhotoController::modeBox() const
{
    return m_form.ctl<QCheckBox>(QStringLiteral("ModeBox1"));
}

QLabel *PhotoController::panel() const
{
    return m_form.ctl<QLabel>(QStringLiteral("sPanel7"));
}

QLabel *PhotoController::image() const
{
    return m_image;
}

QString PhotoController::currentModel() const
{
    const StringGrid *g = m_form.grid(QStringLiteral("SG7"));
    // An empty model is returned for a missing grid or a current row outside the grid.
    if (!g || g->Row() < 0 || g->Row() >= g->RowCount())
        return {};
    return g->Cells(ColModel, g->Row());
}

bool PhotoController::refusedReadOnly() const
{
    return ReadOnlyGuard::refused(m_form.session(),
                                  QStringLiteral("База открыта только для чтения: фотографии не изменены."));
}

bool PhotoController::eventFilter(QObject *watched, QEvent *event)
{
    // Also called while the window takes its children down: only the stored pointer is looked at.
    if (event->type() == QEvent::Resize && watched == m_image)
        fitPicture();
    return QObject::eventFilter(watched, event);
}

void PhotoController::fitPicture()
{
    QLabel *img = image();
    if (!img || m_picture.isNull())
        return;
    // The scaling always starts from the stored original, so repeated resizes do not lose quality.
    img->setPixmap(m_picture.scaled(img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool PhotoController::showPicture(const QString &file, const QByteArray &bytes)
{
    // The picture is decoded from bytes already read by the store; a decoding failure empties the
    // image and reports the reader's error.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        emptyImage();
        m_form.session().prompts().showError(QStringLiteral("Не удалось показать фотографию ")
                                             + QDir::toNativeSeparators(file) + QStringLiteral(": ")
                                             + reader.errorString());
        return false;
    }
    m_picture = QPixmap::fromImage(picture);
    if (QLabel *img = image()) {
        img->setAlignment(Qt::AlignCenter);
        fitPicture();
        img->show();
    }
    return true;
}

void PhotoController::emptyImage()
{
    // An empty image lets the panel's caption show, as no picture at all does.
    m_picture = QPixmap();
    if (QLabel *img = image()) {
        img->clear();
        img->hide();
    }
}

void PhotoController::SG7MouseDown(Qt::MouseButton button, QPoint pos)
{
    StringGrid *g = m_form.grid(QStringLiteral("SG7"));
    if (!g)
        return;
    // Whole-row selection is switched on at every press, even outside photo mode.
    g->setOption(StringGrid::goRowSelect, true);
    QCheckBox *mode = modeBox();
    if (!mode || !mode->isChecked())
        return;
    int row = g->Row();
    if (button == Qt::LeftButton) {
        if (GridView *v = m_form.view(QStringLiteral("SG7"))) {
            // A left press outside any cell gives a negative row, so the current row is used
            // instead.
            const QPoint cell = v->MouseToCell(pos);
            if (cell.y() >= 0)
                row = cell.y();
        }
    }
    if (QLabel *p = panel())
        p->show();
    // A row outside the grid gives an empty model, which is looked up like any other.
    const QString model = row >= 0 && row < g->RowCount() ? g->Cells(ColModel, row) : QString();
    // A type and make that cannot be a file name has no photo: the row reads "Нет фото".
    if (const PhotoStore::Photo photo = store().read(model); photo.found) {
        if (showPicture(store().photoPath(model), photo.bytes))
            return;
    } else if (photo.failure) {
        m_form.session().prompts().showError(*photo.failure);
    }
    // This point is reached when there is no photo, when the read failed, or when the picture
    // could not be decoded.
    emptyImage();
    if (QLabel *p = panel())
        p->setText(NoPhoto);
}

void PhotoController::ModeBox1Click()
{
    QCheckBox *mode = modeBox();
    // Checking the box shows nothing by itself; the panel appears with the next press on SG7.
    if (mode && !mode->isChecked()) {
        if (QLabel *p = panel())
            p->hide();
    }
}

void PhotoController::N39Click()
{
    const Session &s = m_form.session();
    // Photo mode is switched on even when the command stops at one of the checks below.
    if (QCheckBox *mode = modeBox())
        mode->setChecked(true);
    const StringGrid *g = m_form.grid(QStringLiteral("SG7"));
    if (!g || !PhotoStore::isInstrumentRow(*g, g->Row())) {
        s.prompts().showMessage(QStringLiteral("Недопустимо с этой строкой"));
        return;
    }
    if (refusedReadOnly())
        return;
    const QString model = currentModel();
    if (const Error bad = PhotoStore::checkName(model)) {
        s.prompts().showMessage(*bad);
        return;
    }
    // Without a chooser, or when the choice is cancelled, nothing is attached.
    const QString chosen = m_chooser ? m_chooser->choosePicture() : QString();
    if (chosen.isEmpty())
        return;
    if (const Error failed = store().attach(model, chosen)) {
        s.prompts().showError(*failed);
        return;
    }
    // The attached photo is read back and shown while the confirmation is displayed; afterwards
    // the panel and image are hidden again.
    if (const PhotoStore::Photo photo = store().read(model); photo.found)
        showPicture(store().photoPath(model), photo.bytes);
    if (QLabel *p = panel())
        p->show();
    // The '\r' characters break the confirmation into separate lines.
    s.prompts().showMessage(QStringLiteral("Копия файла") + QLatin1Char('\r') + QDir::toNativeSeparators(chosen)
                            + QLatin1Char('\r') + QStringLiteral("успешно присоединена к ") + model);
    if (QLabel *p = panel())
        p->hide();
    emptyImage();
}

void PhotoController::E1Click()
{
    const Session &s = m_form.session();
    const StringGrid *g = m_form.grid(QStringLiteral("SG7"));
    if (!g)
        return;
    const QString model = currentModel();
    // A type and make that is no file name has no photo; say why nothing happens.
    if (PhotoStore::isInstrumentRow(*g, g->Row())) {
        if (const Error bad = PhotoStore::checkName(model)) {
            s.prompts().showMessage(*bad);
            return;
        }
    }
    const PhotoStore photos = store();
    // Without a photo the command ends before the read-only check, so a reader sees a refusal only
    // when there is something to delete.
    if (!photos.hasPhoto(model))
        return;
    if (refusedReadOnly())
        return;
    if (const Error failed = photos.remove(model)) {
        s.prompts().showError(*failed);
        return;
    }
    emptyImage();
    s.prompts().showMessage(QStringLiteral("Копия фотографии удалена"));
}

void PhotoController::N40Click()
{
    const Session &s = m_form.session();
    if (refusedReadOnly())
        return;
    const Error failed = store().removeAll();
    // The image is emptied and the panel hidden whether or not the removal succeeded, since some
    // photos may already be gone.
    emptyImage();
    if (QLabel *p = panel())
        p->hide();
    if (failed) {
        s.prompts().showError(*failed);
        return;
    }
    s.prompts().showMessage(QStringLiteral("Все копии фотографий удалены"));
}

void PhotoController::N42Click()
{
    const Session &s = m_form.session();
    // A reader of the base deletes nothing in it.
    if (s.readOnly())
        return;
    // Only over the text of the whole base: without it every photo would look unused.
    const WholeBaseController *wholeBase = WholeBaseController::of(m_form);
    // Without the whole-base text nothing is revised, so no photo is taken as unused.
    const QByteArray *text = wholeBase ? wholeBase->revisionText() : nullptr;
    if (!text)
        return;
    // The lambda ends the hourglass before any error message is shown.
    const Error failed = [&] {
        const Hourglass busy;
        return store().revise(*text);
    }();
    if (failed)
        s.prompts().showError(*failed);
}
