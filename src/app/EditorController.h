#pragma once

#include "Catalogues.h"
#include "InstrumentEditor.h"

#include <QObject>

class Form1;
class QComboBox;

// The instrument editor panel sPanel6 with its catalogue buttons, and the two commands that take
// an instrument out of the base ("Удалить СИ", "СПИСАТЬ  СИ"). The handlers read the controls,
// run the feature classes and bring the window up to date.
class EditorController : public QObject
{
    Q_OBJECT

public:
    explicit EditorController(Form1 &window);

    void BtnAddClick();
    void BtnEditClick();
    void sButton16Click();
    void sSpinEdit1Change();
    void BtnDelClick();
    void BtnDelSpisClick();

    // Catalogue "+" and "-" buttons.
    void sButton1Click() { plusClick(Catalogues::Name); }
    void sButton2Click() { minusClick(Catalogues::Name); }
    void sButton3Click() { plusClick(Catalogues::Model); }
    void sButton4Click() { minusClick(Catalogues::Model); }
    void sButton5Click() { plusClick(Catalogues::TechAttr); }
    void sButton6Click() { minusClick(Catalogues::TechAttr); }
    void sButton7Click() { plusClick(Catalogues::Year); }
    void sButton8Click() { minusClick(Catalogues::Year); }
    void sButton12Click() { plusClick(Catalogues::Klass); }
    void sButton13Click() { minusClick(Catalogues::Klass); }
    void sButton17Click() { plusClick(Catalogues::Delen); }
    void sButton18Click() { minusClick(Catalogues::Delen); }

    // The year box takes control characters and digits only, typed or pasted.
    static bool CmbYearKeyPress(QChar key);

    // The editor's fields as they stand, and putting changed ones back.
    EditorFields fields() const;
    void setFields(const EditorFields &now, const EditorFields &shown);

    static QComboBox *box(const Form1 &window, Catalogues::Kind kind);
    // Refills a catalogue box from its file in box order; its text stays as given.
    static void loadBox(const Form1 &window, Catalogues::Kind kind, const QString &text);
    // Start-up: the six boxes in box order, all of them empty: a box holds only what the user
    // typed or picked.
    static void loadCatalogueBoxes(const Form1 &window);

private:
    void plusClick(Catalogues::Kind kind);
    void minusClick(Catalogues::Kind kind);
    // The base may be changed: a base is selected and the run does not only read it (the command
    // is then refused with the read-only message). Every command of the editor asks first.
    bool editable() const;
    QString tableFile(const char *tab) const;

    Form1 &m_window;
};
