#pragma once

#include <QComboBox>

#include <cstdint>

namespace kalvoris {

// A colour drop-down: the sixteen standard colours by name and a custom colour chosen in the
// colour dialog. Colours are 00BBGGRR, as the chart lines keep them.
class LineColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit LineColorBox(QWidget* parent = nullptr);

    std::uint32_t Selected() const;
    // A colour not in the list becomes the custom entry.
    void SetSelected(std::uint32_t color);

    static QColor ToQColor(std::uint32_t color);
    static std::uint32_t FromQColor(const QColor& color);

private:
    void Activated(int index);
    int custom_;
};

} // namespace kalvoris
