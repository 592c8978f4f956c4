#pragma once

#include <QString>

#include <array>
#include <optional>

class StringGrid;
struct Session;

// The places an instrument can stand in: the four metrology lists, the open object and the open
// organisation. Each is a grid on a tab whose caption names its table file.
enum class Place { Warehouse, Verification, Repair, WriteOff, Object, Organisation };

constexpr std::array<Place, 6> AllPlaces = {Place::Warehouse, Place::Verification, Place::Repair,
                                            Place::WriteOff,  Place::Object,       Place::Organisation};

inline bool isList(Place p)
{
    return p == Place::Warehouse || p == Place::Verification || p == Place::Repair || p == Place::WriteOff;
}

// "SG1" .. "SG4", "SG5", "SG8".
QString gridName(Place p);
std::optional<Place> placeOfGrid(const QString &gridName);
// Caption of the objects or organisations tab while nothing is open there.
QString noneOpenCaption(Place p);
// The fixed captions of the four list tabs (also the names of their table files).
QString listCaption(Place p);

// What the register's logic needs of the window around its grids. The main window implements it
// over its widgets; tests implement it over bare grids.
class PlaceHost
{
public:
    virtual ~PlaceHost() = default;
    virtual StringGrid &grid(Place p) = 0;
    // The tab caption: the name of the place's table file (the open object or organisation).
    virtual QString caption(Place p) const = 0;
    virtual void setCaption(Place p, const QString &caption) = 0;
    // Column fitting of the place's grid.
    virtual void fitColumns(Place p) = 0;
    // Verification states of the grid into its four counters.
    virtual void countStates(Place p) = 0;
    // Width of the grid on screen, in pixels.
    virtual int viewWidth(Place p) const = 0;

    // A list is always open; the object and organisation tabs only while they show a table.
    bool isOpen(Place p) const;
    // DBFDir + caption + ".dat".
    QString tableFile(const Session &session, Place p) const;
};
