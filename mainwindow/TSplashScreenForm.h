#pragma once

#include <QWidget>

class QLabel;

namespace kalvoris {

class TLocalizator;

// The window shown while the program starts: a picture of 277 x 184 pixels without a frame, on
// top of the program's other windows, centred on the screen, with "Загрузка данных ..." near its
// bottom edge.
class TSplashScreenForm : public QWidget {
    Q_OBJECT
public:
    // Localised from the language file of the localiser, when one is chosen.
    explicit TSplashScreenForm(TLocalizator* localizator, QWidget* parent = nullptr);

    QLabel* Label1() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

} // namespace kalvoris
