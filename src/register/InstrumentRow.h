#pragma once

// Columns of an instrument row in every table of a base.
enum InstrumentColumn {
    ColNo = 0,
    ColName = 1,
    ColModel = 2,
    ColFaqN = 3,
    ColInvN = 4,
    ColGRSI = 5,
    ColTechAttr = 6,
    ColDelen = 7,
    ColKlass = 8,
    ColYear = 9,
    ColInter = 10,
    ColD1 = 11,
    ColD2 = 12,
    ColRemark = 13,
    InstrumentColumns = 14,
};
