/*
 * Builds the hidden summary panel as a grid. Row 0 holds the column headings, rows 1 to 4 hold one
 * labelled state each with four read-only boxes, and row 5 holds the photo-mode check box across
 * the full width. Boxes are named from SummaryBoxes so that other code can find and fill them by
 * name.
 */
#include "SummaryPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// Indexed [row][column]; the row and column order must match the labels built below.
const char *const SummaryBoxes[4][4] = {
    {"Edit40", "Edit41", "Edit42", "Edit43"},
    {"Edit15", "Edit13", "Edit21", "Edit17"},
    {"Edit16", "Edit14", "Edit22", "Edit18"},
    {"Edit30", "Edit31", "Edit32", "Edit33"},
};

QFrame *buildSummaryPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("sPanel3"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(4, 2, 4, 2);
    g->setSpacing(2);
    g->addWidget(new QLabel(QStringLiteral("СОСТОЯНИЕ ГП"), panel), 0, 0);
    const char *columns[] = {"Метрология", "Объекты", "Внешние связи", "Всего"};
    for (int c = 0; c < 4; ++c) {
        auto *l = new QLabel(QString::fromUtf8(columns[c]), panel);
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, 0, c + 1);
    }
    const char *rows[] = {"Годен", "Истекает", "Завершена", "Без поверки"};
    for (int r = 0; r < 4; ++r) {
        g->addWidget(new QLabel(QString::fromUtf8(rows[r]), panel), r + 1, 0);
        for (int c = 0; c < 4; ++c) {
            // Each box shows "0000" until a recount writes its figure.
            auto *e = new QLineEdit(QStringLiteral("0000"), panel);
            e->setObjectName(QString::fromLatin1(SummaryBoxes[r][c]));
            e->setReadOnly(true);
            e->setMaximumWidth(70);
            // Dark figures on the state colours, as under the lists.
            QPalette p = e->palette();
            // Rows 1 and 2 get coloured backgrounds with black text, row 3 gets white with grey
            // text, and row 0 keeps the default palette.
            if (r == 1 || r == 2) {
                p.setColor(QPalette::Base, r == 1 ? QColor(255, 255, 0) : QColor(255, 0, 0));
                p.setColor(QPalette::Text, Qt::black);
            } else if (r == 3) {
                p.setColor(QPalette::Base, Qt::white);
                p.setColor(QPalette::Text, QColor(0x6D, 0x6D, 0x6D));
            }
            e->setPalette(p);
            g->addWidget(e, r + 1, c + 1);
        }
    }
    auto *photo = new QCheckBox(QStringLiteral("Режим Фото"), panel);
    photo->setObjectName(QStringLiteral("ModeBox1"));
    g->addWidget(photo, 5, 0, 1, 5);
    panel->hide();
    return panel;
}
