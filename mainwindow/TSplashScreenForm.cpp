/*
 * Shows a fixed-size frameless splash window. Its picture is painted entirely in paintEvent: a
 * dark vertical gradient, two wavy lines a constant 20 pixels apart, a title, a short line of text
 * and a thin border. A layout stacks a white label at the bottom. The constructor can localise
 * that label through the localiser's language file, which it opens and closes around this one
 * form, and then centres the window on the primary screen.
 */
#include "mainwindow/TSplashScreenForm.h"

#include "project/forms/QtLocalizable.h"
#include "project/localization/TLocalizator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace kalvoris {

namespace {

constexpr int kWidth = 277;
constexpr int kHeight = 184;

} // namespace

TSplashScreenForm::TSplashScreenForm(TLocalizator* localizator, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashScreenForm");
    setFixedSize(kWidth, kHeight);
    label_ = new QLabel(QString::fromUtf8("Загрузка данных ..."), this);
    label_->setObjectName("Label1");
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setStyleSheet("color: white;");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 10);
    layout->addStretch(1);
    layout->addWidget(label_);
    // The label's text is replaced only when a localiser exists and its language file opens;
    // otherwise the built-in caption stays.
    if (localizator != nullptr && localizator->OpenLanguageFile()) {
        QtLocalizable form(this);
        localizator->LocalizeForm(form, false);
        localizator->CloseLanguageFile();
    }
    // Centres on the screen's full geometry; with no primary screen the move is skipped and Qt's
    // default placement stays.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TSplashScreenForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(20, 52, 92));
    sky.setColorAt(1, QColor(8, 22, 40));
    painter.fillRect(rect(), sky);

    // Two price lines that keep their distance: the spread the program trades.
    QPainterPath bid, offer;
    for (int x = 0; x <= kWidth; x += 3) {
        // Two sines of different periods shape the line, and -0.12 * x makes it fall about 33
        // pixels across the width. At x = 0 the centre is 112 + 9 * sin(1), about 119.6, so bid
        // starts near 129.6 and offer near 109.6.
        const double wave = 18 * std::sin(x / 23.0) + 9 * std::sin(x / 7.0 + 1);
        const double y = 112 - x * 0.12 + wave;
        if (x == 0) {
            bid.moveTo(x, y + 10);
            offer.moveTo(x, y - 10);
        } else {
            bid.lineTo(x, y + 10);
            offer.lineTo(x, y - 10);
        }
    }
    painter.setPen(QPen(QColor(70, 200, 90), 2));
    painter.drawPath(bid);
    painter.setPen(QPen(QColor(230, 80, 70), 2));
    painter.drawPath(offer);

    QFont title = font();
    title.setPointSize(22);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 14, kWidth, 40), Qt::AlignCenter, "Kalvoris");
    QFont version = font();
    version.setPointSize(9);
    painter.setFont(version);
    painter.setPen(QColor(190, 205, 225));
    painter.drawText(QRect(0, 50, kWidth, 18), Qt::AlignCenter, "2.2");
    painter.setPen(QColor(60, 90, 130));
    // Shrunk by one pixel on the right and bottom so the outline is drawn inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kalvoris
