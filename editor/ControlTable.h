#pragma once

// The editor window's controls, placed in twips, and the fitting of that layout to the font and
// style it is drawn with: where a caption needs more room than the layout gives it, the whole
// layout is stretched by one factor, so that every caption shows whole and nothing overlaps.

#include <QRect>
#include <QSize>
#include <array>
#include <span>

class QWidget;

namespace kestrune {

enum class ControlKind
{
    Label,
    TextBox,
    CheckBox
};

// One control of the window, placed in twips from the top left of the area under the menu bar.
// Text boxes take their limits, and check boxes their fills, from the field table by name.
struct Control
{
    const char *name;
    ControlKind kind;
    const char *caption;
    QRect twips;
    const char *buddy;               // the box a label names
    const char *alsoNames = nullptr; // a second box the same label names
};

// Every control in tab order.
inline constexpr std::array Controls{
    Control{"lblEditor_0", ControlKind::Label, "Name:", QRect(120, 120, 465, 195), "txtName"},
    Control{"txtName", ControlKind::TextBox, "", QRect(720, 120, 1335, 285), nullptr},
    Control{"chkGems", ControlKind::CheckBox, "Max Gems", QRect(2400, 120, 1095, 255), nullptr},
    Control{"chkExp", ControlKind::CheckBox, "Max Exp.", QRect(2400, 600, 975, 255), nullptr},
    Control{"lblEditor_1", ControlKind::Label, "HP:", QRect(120, 600, 270, 195), "txtHPL",
            "txtHPR"},
    Control{"txtHPL", ControlKind::TextBox, "", QRect(720, 600, 615, 285), nullptr},
    Control{"txtHPR", ControlKind::TextBox, "", QRect(1440, 600, 615, 285), nullptr},
    Control{"chkStones", ControlKind::CheckBox, "Have all Stones", QRect(3720, 120, 1455, 255),
            nullptr},
    Control{"chkItems", ControlKind::CheckBox, "Have all Items", QRect(3720, 600, 1455, 255),
            nullptr},
    Control{"chkSwords", ControlKind::CheckBox, "All Swords", QRect(2400, 1080, 1095, 255),
            nullptr},
    Control{"chkArmors", ControlKind::CheckBox, "All Armors", QRect(3720, 1080, 1095, 255),
            nullptr},
    Control{"chkMagics", ControlKind::CheckBox, "All Magics", QRect(2400, 1560, 1095, 255),
            nullptr},
    Control{"chkEmblems", ControlKind::CheckBox, "All Emblems", QRect(3720, 1560, 1215, 255),
            nullptr},
    Control{"lblEditor_2", ControlKind::Label, "Strength Row 1:", QRect(120, 1080, 1155, 195),
            "txtStr1"},
    Control{"lblEditor_3", ControlKind::Label, "Strength Row 2:", QRect(120, 1560, 1155, 195),
            "txtStr2"},
    Control{"txtStr1", ControlKind::TextBox, "", QRect(1440, 1080, 615, 285), nullptr},
    Control{"txtStr2", ControlKind::TextBox, "", QRect(1440, 1560, 615, 285), nullptr},
    Control{"lblEditor_4", ControlKind::Label, "Defense Row 1:", QRect(120, 2040, 1155, 195),
            "txtDef1"},
    Control{"lblEditor_5", ControlKind::Label, "Defense Row 2:", QRect(120, 2520, 1155, 195),
            "txtDef2"},
    Control{"txtDef1", ControlKind::TextBox, "", QRect(1440, 2040, 615, 285), nullptr},
    Control{"txtDef2", ControlKind::TextBox, "", QRect(1440, 2520, 615, 285), nullptr},
    Control{"lblEditor_6", ControlKind::Label, "Level:", QRect(2400, 2040, 435, 195), "txtLevel"},
    Control{"txtLevel", ControlKind::TextBox, "", QRect(3000, 2040, 615, 285), nullptr},
};

// The area under the menu bar, and the black strip along its bottom with the caption that
// scrolls through it.
inline constexpr QSize ClientTwips(5205, 3180);
inline constexpr QRect Picture1Twips(0, 2880, 5175, 255);
inline constexpr QRect lblScrollTwips(0, 0, 3840, 225);

// The least room, in twips, between a caption and the next control, and between a caption and
// the window's right edge (the margin the rightmost check boxes leave).
inline constexpr int CaptionGapTwips = 60;
inline constexpr int EdgeGapTwips = 30;

// Twips to pixels with the layout stretched by a factor: 15 twips make one pixel at a factor
// of 1.
class TwipScale
{
public:
    explicit TwipScale(double factor = 1.0) : m_factor(factor) {}

    double factor() const { return m_factor; }
    int toPixels(double twips) const;
    QRect toPixels(const QRect &twips) const;
    QSize toPixels(const QSize &twips) const;

private:
    double m_factor;
};

// A place the layout gives, in twips, and what its contents need there, in pixels.
struct Room
{
    QRect twips;
    QSize needed;
};

// The smallest factor, 1 or more, that gives every place at least the pixels it needs.
TwipScale fittingScale(std::span<const Room> rooms);

// The room a control has for its caption: from its left edge to the next control to its right
// in the same row less the caption gap, or to the window's edge less the edge gap; as high as the
// box a label names, or as the control itself.
QRect captionRoom(const Control &control);

// Places the window's controls, found by name among the children of `client`, and the ticker
// strip `Picture1` with its caption `lblScroll`, at the smallest scale at which every caption
// fits in the fonts and style they are drawn with; sizes `client` to match. At a factor of 1
// every control stands exactly where the table puts it.
TwipScale placeControls(QWidget *client);

} // namespace kestrune
