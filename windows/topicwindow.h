// SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form.h"

#include <QString>

class DataSource;
class DBLookupComboBox;
class DBMemo;
class DBText;
class QAbstractButton;
class QFrame;
class QLabel;

// What one member of the topic window family differs in.
struct TopicMember {
    const char* objectName;   // "devletf"
    const char* caption;      // "Devlet Teşkilatı"
    int outerWidth;           // window size with its frame
    int outerHeight;
    int designedLeft;         // no visible effect: the window is centred
    int designedTop;          //   when it is first shown
    const char* table;        // "DEVLET"
    const char* dataSource;   // "devletd"
    const char* nameField;    // "DEVLET"
    const char* label2;       // caption of the second label
    int label2Top;
    bool memoReadOnly;
    bool memoFirst;   // the memo, not the lookup box, is first in tab order
    int nameLeft;     // the name text's place and designed width
    int nameTop;
    int nameWidth;
    int nextTop;   // top of the "İleri" button
};

// The seven members, in the order of the window set's references.
extern const TopicMember kTopicMembers[7];
const TopicMember& topicMember(const char* objectName);

// The topic window family: one class, laid out by one table of controls and
// configured by its member. Every control is bound to the member's data
// source; the window's own code is the two click handlers.
//
// The windows are made hidden at start and most are never opened in a run,
// so what only an open window needs waits for the window's first showing
// (or for the first question about it): the description memo is made and
// bound then, and the captions are sized to their text then.
class TopicWindow : public Form {
    Q_OBJECT
public:
    explicit TopicWindow(const TopicMember& member, QWidget* parent = nullptr);
    void build() override;
    void placeForFirstShowing() override;
    const TopicMember& member() const { return member_; }

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    DBLookupComboBox* DBLookupComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    DBText* DBText1 = nullptr;
    QAbstractButton* SpeedButton1 = nullptr;
    QAbstractButton* SpeedButton2 = nullptr;
    // The description memo, made now if the window has not been shown yet.
    DBMemo* DBMemo1();

public slots:
    void SpeedButton1Click();   // "Geri"
    void SpeedButton2Click();   // "İleri"

protected:
    void completeForShowing() override;

private:
    DataSource* source() const;

    const TopicMember& member_;
    DBMemo* memo_ = nullptr;
};

class Tdevletf : public TopicWindow {
    Q_OBJECT public : Tdevletf();
};
class Tdonemf : public TopicWindow {
    Q_OBJECT public : Tdonemf();
};
class Tkronof : public TopicWindow {
    Q_OBJECT public : Tkronof();
};
class Tolayf : public TopicWindow {
    Q_OBJECT public : Tolayf();
};
class Tsavasf : public TopicWindow {
    Q_OBJECT public : Tsavasf();
};
class Tanlasmaf : public TopicWindow {
    Q_OBJECT public : Tanlasmaf();
};
class Tkisilerf : public TopicWindow {
    Q_OBJECT public : Tkisilerf();
};
