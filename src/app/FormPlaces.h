#pragma once

#include "Places.h"

class Form1;
class QTabWidget;

// The six places of the register as the main window shows them: grids by name, captions of
// their tabs, fitting and counters through the window.
class FormPlaces : public PlaceHost
{
public:
    explicit FormPlaces(Form1 &form);

    StringGrid &grid(Place p) override;
    QString caption(Place p) const override;
    void setCaption(Place p, const QString &caption) override;
    void fitColumns(Place p) override;
    void countStates(Place p) override;
    int viewWidth(Place p) const override;
    // The page of the place in the window's tabs.
    int tabIndex(Place p) const;

private:
    Form1 &m_form;
};

// Makes a tab the active page as the program's own commands do: without the processing of a
// tab change that the user's click on a tab starts.
void showPageQuietly(QTabWidget *pages, int index);
