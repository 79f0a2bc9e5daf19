#pragma once

#include "form.h"

#include <QString>

// What one member of the topic window family differs in.
struct TopicMember {
    const char* objectName;     // "devletf"
    const char* caption;        // "Devlet Teşkilatı"
    int outerWidth;
    int outerHeight;
    const char* dataSource;     // "devletd"
    const char* nameField;      // "DEVLET"
};

// The topic window family: one class, configured by its member.
class TopicWindow : public Form {
    Q_OBJECT
public:
    explicit TopicWindow(const TopicMember& member, QWidget* parent = nullptr);
    void build() override;
    void placeForFirstShowing() override { centreOnScreen(); }
    const TopicMember& member() const { return member_; }

private:
    const TopicMember& member_;
};

extern const TopicMember kDevletMember, kDonemMember, kKronoMember, kOlayMember,
    kSavasMember, kAnlasmaMember, kKisilerMember;

class Tdevletf : public TopicWindow { Q_OBJECT public: Tdevletf() : TopicWindow(kDevletMember) {} };
class Tdonemf : public TopicWindow { Q_OBJECT public: Tdonemf() : TopicWindow(kDonemMember) {} };
class Tkronof : public TopicWindow { Q_OBJECT public: Tkronof() : TopicWindow(kKronoMember) {} };
class Tolayf : public TopicWindow { Q_OBJECT public: Tolayf() : TopicWindow(kOlayMember) {} };
class Tsavasf : public TopicWindow { Q_OBJECT public: Tsavasf() : TopicWindow(kSavasMember) {} };
class Tanlasmaf : public TopicWindow { Q_OBJECT public: Tanlasmaf() : TopicWindow(kAnlasmaMember) {} };
class Tkisilerf : public TopicWindow { Q_OBJECT public: Tkisilerf() : TopicWindow(kKisilerMember) {} };
