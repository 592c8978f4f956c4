#pragma once

#include "ColumnFit.h"
#include "NamedTableStore.h"
#include "Places.h"
#include "StringGrid.h"
#include "VerificationState.h"

#include <QDate>

#include <map>
#include <memory>

// The six places over bare grids, as the window would hold them: captions, fitting with a fixed
// text width (7 pixels a byte, window 1000 pixels wide) and counters kept per place.
class GridPlaces : public PlaceHost
{
public:
    GridPlaces()
    {
        for (Place p : AllPlaces) {
            // Every place gets its grid and its caption here, so grid() and caption() never meet a
            // missing key.
            m_grids[p] = std::make_unique<StringGrid>(14, p == Place::Object ? 101 : 2);
            m_captions[p] = noneOpenCaption(p);
        }
    }
    StringGrid &grid(Place p) override { return *m_grids[p]; }
    QString caption(Place p) const override { return m_captions.at(p); }
    void setCaption(Place p, const QString &caption) override { m_captions[p] = caption; }
    void fitColumns(Place p) override
    {
        // The width callback gives a 3-byte text 21 pixels. The window width passed here is 1000,
        // independent of viewWidth().
        ColumnFit::fit(grid(p), p == Place::Object ? ColumnFit::Layout::Object : ColumnFit::Layout::List, 1000,
                       [](QByteArrayView t) { return int(t.size()) * 7; }, 204);
        // Counts calls, so a test can tell whether a place was refitted.
        ++fits[p];
    }
    void countStates(Place p) override
    {
        // Replaces the place's counts on every call; nothing accumulates.
        counts[p] = VerificationState::CountVerificationStates(grid(p), today, 30);
    }
    int viewWidth(Place) const override { return 900; }

    // A fixed day keeps the counted verification states independent of the day the tests run.
    QDate today{2024, 3, 15};
    std::map<Place, VerificationState::Counts> counts;
    std::map<Place, int> fits;

private:
    std::map<Place, std::unique_ptr<StringGrid>> m_grids;
    std::map<Place, QString> m_captions;
};

// The objects or organisations panel as plain state.
class FakePanel : public TablePanel
{
public:
    void setEntries(const QStringList &e) override { entries = e; }
    void setBoxText(const QString &t) override { boxText = t; }
    void setRenameText(const QString &t) override { renameText = t; }
    void setCount(int c) override { count = c; }
    void showPanel(bool on) override { panel = on; }
    void showTable(bool on) override { table = on; }
    void showParams(bool on) override { params = on; }
    void showControlCheck(bool on) override { controlCheck = on; }
    StringGrid *paramGrid() override { return &paramColumn; }

    QStringList entries;
    QString boxText, renameText;
    // Starts at -1, so a test can tell that setCount was never called.
    int count = -1;
    bool panel = false, table = false, params = false, controlCheck = false;
    // One column of 101 rows; paramGrid hands out this same grid every time.
    StringGrid paramColumn{1, 101};
};
