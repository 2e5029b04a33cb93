/*
 * A combo box whose item data holds a 00BBGGRR colour: item 0 is the custom entry and the rest are
 * the named colours of Standard. SetSelected looks for a matching named entry and otherwise
 * rewrites the custom entry's colour and swatch. Choosing the custom entry opens the colour
 * dialog, seeded with its current colour, and passes the result through SetSelected.
 */
#include "script/forms/LineColorBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace kalvoris {

namespace {

struct NamedColor {
    const char* Name;
    std::uint32_t Color; // 00BBGGRR
};

// Red sits in the low byte, so "Red" is 0x0000FF.
const NamedColor Standard[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

QIcon Swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

// E.g. 0x0000FF gives red 255, green 0, blue 0.
QColor LineColorBox::ToQColor(std::uint32_t color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::uint32_t LineColorBox::FromQColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16;
}

LineColorBox::LineColorBox(QWidget* parent) : QComboBox(parent) {
    addItem(Swatch(Qt::white), "Custom...", QVariant::fromValue<uint>(0xFFFFFF));
    custom_ = 0;
    for (const NamedColor& named : Standard)
        addItem(Swatch(ToQColor(named.Color)), named.Name, QVariant::fromValue<uint>(named.Color));
    // The box starts on Black, not on the custom entry.
    setCurrentIndex(1);
    connect(this, &QComboBox::activated, this, &LineColorBox::Activated);
}

std::uint32_t LineColorBox::Selected() const {
    return currentData().toUInt();
}

void LineColorBox::SetSelected(std::uint32_t color) {
    // Masking the top byte lets a colour carrying extra high bits still match the list.
    color &= 0xFFFFFF;
    // Starting at 1 skips the custom entry, so a named colour selects its named item even when the
    // custom entry holds the same value.
    for (int i = 1; i < count(); ++i) {
        if (itemData(i).toUInt() == color) {
            setCurrentIndex(i);
            return;
        }
    }
    setItemData(custom_, QVariant::fromValue<uint>(color));
    setItemIcon(custom_, Swatch(ToQColor(color)));
    setCurrentIndex(custom_);
}

void LineColorBox::Activated(int index) {
    if (index != custom_)
        return;
    const QColor chosen = QColorDialog::getColor(ToQColor(itemData(custom_).toUInt()), this);
    // A cancelled dialog gives an invalid colour, and the custom entry keeps its old one.
    if (chosen.isValid())
        SetSelected(FromQColor(chosen));
}

} // namespace kalvoris
