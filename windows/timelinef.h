// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "form.h"

#include <QSize>

class QLabel;
class QListView;
class QPrinter;
class QProgressBar;
class QPushButton;
class TimelineView;

namespace timeline {
class Loader;
}

// The window "Zaman Çizelgesi": the timeline of the content (TimelineView),
// made from the shared cursors and kept in step with them, the entries
// without a year under "Yılı bilinmeyen", and the pictures of it that can be
// written and printed. Shown modeless from the main window (Ctrl+T). Opening
// a mark makes its entry the current row of its topic's shared cursor and
// asks for the entry's window (entryChosen), as "Ara" does.
class Ttimelinef : public Form {
    Q_OBJECT
public:
    Ttimelinef();
    ~Ttimelinef() override;
    void build() override;
    void placeForFirstShowing() override;

    // Writes a picture of the years shown (or of the whole span) at `size`:
    // PNG, SVG or PDF by the name's ending. Raises on failure.
    void exportPicture(const QString& fileName, QSize size, bool whole) const;
    // Asks for a file, a size and a range, then writes the picture.
    void exportWithDialog();
    // Prints through the print dialog (printTo).
    void print();
    // Prints the years shown on a page of `printer`, drawn as a window 1200
    // pixels wide would be; how many marks were drawn. Raises on failure.
    int printTo(QPrinter& printer) const;
    // Opens the entry of a mark (into the content's marks), or of an entry
    // without a year (into its entries): its topic's shared cursor is moved
    // to it; entryChosen follows when that worked.
    void openMark(int mark);
    void openEntry(int entry);

    TimelineView* View1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;   // "Tümü"
    QPushButton* Button2 = nullptr;   // "Yılı bilinmeyen (n)"
    QPushButton* Button3 = nullptr;   // "Dışa aktar…"
    QPushButton* Button4 = nullptr;   // "Yazdır…"
    QListView* ListBox1 = nullptr;    // the entries without a year
    QLabel* Label1 = nullptr;         // the status line
    timeline::Loader* loader() const { return loader_; }

signals:
    // The entry is the current row of the topic's shared cursor (topic: into
    // kSearchTopics): its window is to be shown, by the topic's button.
    void entryChosen(int topic);

private:
    void contentReady();
    void showStatus();

    timeline::Loader* loader_ = nullptr;
};

// The program-wide reference to the timeline window, made at its first use.
extern Ttimelinef* timelinef;
