#pragma once

#include "fieldlink.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QScrollBar;
class DBLookupComboBox;

// The clock of type-ahead searching: one time of the last search keystroke,
// shared by every lookup box and drop-down list of the program. A search
// keystroke more than kSearchResetMs after the previous one starts a new
// search text.
namespace lookupsearch {
constexpr qint64 kSearchResetMs = 2000;
constexpr int kMaxSearchLength = 32;
using Clock = std::function<qint64()>;   // milliseconds, never going back
// Replaces the clock (tests); an empty one restores the system's.
void setClock(Clock clock);
// Forgets the time of the last search keystroke.
void resetLastKeystroke();
}

// What a lookup box and its drop-down list share: a list source and a key field
// (which is also the list field), a key value that names a row, and a search
// text for typing the first letters of a name.
class LookupControl {
public:
    virtual ~LookupControl() = default;

    // The key value: the chosen entry of a box, the highlighted entry of a list.
    // An invalid QVariant is none.
    const QVariant& keyValue() const { return keyValue_; }
    const QString& searchText() const { return searchText_; }
    const QString& keyField() const { return link_.fieldName(); }
    Cursor* listCursor() const { return link_.cursor(); }

protected:
    explicit LookupControl(FieldLink::Handler handler);

    bool listActive() const { return link_.active(); }
    // The key field's value of the current row.
    QVariant currentKey() const;
    // Makes the first row whose key equals the key value current; an error
    // counts as not found.
    bool locateKey();
    // Stores a key value that differs from the one held and reacts to it.
    void setKeyValue(const QVariant& value);
    virtual void keyValueChanged() = 0;
    // One typed character: Backspace and Esc empty the search text, a
    // printable character extends it and looks the row up by prefix.
    void processSearchKey(QChar key);

    static bool sameKey(const QVariant& a, const QVariant& b);

    FieldLink link_;
    QVariant keyValue_;
    QString searchText_;
};

// The drop-down list of a lookup box: a window of its own, shown below or
// above the box without taking the focus from it. It draws a run of up to
// seven consecutive rows of the cursor, read from the cursor each time it
// draws; the line whose name is the highlighted entry is drawn highlighted.
class DBLookupList : public QWidget, public LookupControl {
    Q_OBJECT
public:
    explicit DBLookupList(DBLookupComboBox* box);

    int rowCount() const { return rows_; }
    void setRowCount(int rows);
    int textHeight() const;
    // The first row shown and the current row's line among the shown ones.
    int topRow() const { return run_.top; }
    int recordIndex() const;
    // The lines' area in the list's coordinates (inside the border, left of
    // the scroll bar).
    QRect linesRect() const;
    QScrollBar* scrollBar() const { return bar_; }
    // 0 while the current row is the first, 4 while it is the last, 2 between.
    int scrollState() const;
    QString lineText(int line) const;

    // Opening: the highlighted entry's row becomes current (or the first
    // row); then the chosen entry becomes the highlighted one.
    void open(const QVariant& chosen);
    void close();
    void clearSearch() { searchText_.clear(); }

    // Keys and characters the box passes on while the list is open.
    void keyDown(int key);
    void keyPress(QChar key);
    // The mouse, in the lines' coordinates: a press (also one passed on from
    // the box when a drag enters the list), moves and the release.
    void pressAt(QPoint pos);
    void moveAt(QPoint pos);
    void releaseAt(QPoint pos);
    bool tracking() const { return tracking_; }
    void stopTracking();

protected:
    void keyValueChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The run of rows the list shows: it follows steps of the current row one
    // row at a time and is taken anew, around the current row, after a jump.
    struct Run {
        int top = 0;
        void clamp(int count, int rows);
        void follow(int current, int count, int rows);
        void retake(int current, int count, int rows);
    };

    void dataEvent(DataEvent event, int info);
    int keyIndex() const;
    int shownRows() const;
    void selectItemAt(int y);
    void selectCurrent();
    void timerScroll();
    void scrollAction(int action);
    void thumbReleased();
    void updateScrollBar();

    DBLookupComboBox* box_;
    QScrollBar* bar_;
    Run run_;
    int rows_ = 7;
    bool lockPosition_ = false;
    bool tracking_ = false;
    int mouseY_ = 0;
    QTimer scrollTimer_;
};

// Data-aware lookup combo box bound as a list only: it has no data field, and
// everything it does moves its list source's cursor. It shows the chosen
// entry; typing in it searches by prefix; Up and Down step from the chosen
// entry; the mouse or Alt+Up/Alt+Down drop the list down.
class DBLookupComboBox : public QWidget, public LookupControl {
    Q_OBJECT
    Q_PROPERTY(QString listSource READ listSourceName WRITE setListSourceName)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(int dropDownRows READ dropDownRows WRITE setDropDownRows)
    Q_PROPERTY(QString text READ text)
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;

    QString listSourceName() const { return link_.dataSourceName(); }
    void setListSourceName(const QString& name) { link_.setDataSourceName(name); }
    void setListSource(DataSource* source) { link_.setDataSource(source); }
    void setKeyField(const QString& name);

    QColor color() const;
    void setColor(const QColor& colour);
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    int dropDownRows() const { return dropDownRows_; }
    void setDropDownRows(int rows) { dropDownRows_ = rows; }

    // The text shown: the chosen entry's name, or nothing.
    const QString& text() const { return text_; }
    // Chooses an entry, as choosing it in the list does.
    void setChosen(const QVariant& value) { setKeyValue(value); }

    DBLookupList* list() const { return list_; }
    bool listVisible() const { return listVisible_; }
    void dropDown();
    void closeUp(bool accept);
    // The drop-down button at the right edge.
    QRect buttonRect() const;
    bool buttonPressed() const { return pressed_; }

    QSize sizeHint() const override;

protected:
    void keyValueChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBLookupList;
    void dataEvent(DataEvent event, int info);
    void listMouseUp(bool inside);
    void trackButton(QPoint pos);
    void stopTracking();
    QPoint toList(QPoint boxPos) const;

    DBLookupList* list_;
    QString text_;
    bool listVisible_ = false;
    bool tracking_ = false;       // the button was pressed on the box
    bool listTracking_ = false;   // ... and the drag went on into the list
    bool pressed_ = false;
    int dropDownRows_ = 7;
};
