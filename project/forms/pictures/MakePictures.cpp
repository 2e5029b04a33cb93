// Draws the program's own pictures and writes them as JPEG files into the folder given:
//   kalvoris_make_pictures <folder>
// Wizard.jpg (the wizards' side panel), WizardSelection.jpg (the wizard selection dialog) and
// Splash.jpg (the splash window).
#include "project/files/JpegImage.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// Two prices that wander together and the spread between them, in the rectangle given.
void DrawPair(QPainter& p, const QRectF& r, int seed) {
    QPainterPath a, b, spread;
    // Sixty samples, with t running from 0 to 1 inclusive across the rectangle's width.
    const int n = 60;
    double x1 = 0, x2 = 0, s = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        // Two sines, with amplitudes 0.25 and 0.08, whose phase is set by seed, so each picture
        // gets its own curves.
        const double wave = std::sin(t * 6.0 + seed) * 0.25 + std::sin(t * 17.0 + seed * 2) * 0.08;
        // x1 drifts down from 0.55 to 0.25 plus the wave. x2 stays 0.12 ± 0.06 above it, so the
        // two lines keep between 0.06 and 0.18 apart.
        x1 = 0.55 - 0.3 * t + wave;
        x2 = x1 + 0.12 + std::sin(t * 9.0 + seed) * 0.06;
        // s runs 0.15 to 0.85. Scaled by 0.35 below, it stays between about 0.05 and 0.30, low in
        // the rectangle.
        s = 0.5 + std::sin(t * 9.0 + seed) * 0.35;
        const double px = r.left() + t * r.width();
        // Flips the value so that larger values are drawn higher: 0 maps to the rectangle's bottom
        // and 1 to its top.
        auto y = [&](double v) { return r.top() + (1 - v) * r.height(); };
        if (i == 0) {
            a.moveTo(px, y(x1));
            b.moveTo(px, y(x2));
            spread.moveTo(px, y(s * 0.35));
        } else {
            a.lineTo(px, y(x1));
            b.lineTo(px, y(x2));
            spread.lineTo(px, y(s * 0.35));
        }
    }
    p.setPen(QPen(QColor(120, 200, 255), 2));
    p.drawPath(a);
    p.setPen(QPen(QColor(255, 210, 120), 2));
    p.drawPath(b);
    p.setPen(QPen(QColor(255, 90, 90), 2));
    p.drawPath(spread);
}

QImage Background(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    // The gradient runs from the top-left corner to (0.4 × width, height), so it is mostly
    // vertical.
    QLinearGradient gradient(0, 0, width * 0.4, height);
    gradient.setColorAt(0, QColor(16, 42, 84));
    gradient.setColorAt(1, QColor(10, 110, 120));
    p.fillRect(image.rect(), gradient);
    // White lines at alpha 30, every 16 px, give faint horizontal rules.
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    for (int y = 0; y < height; y += 16)
        p.drawLine(0, y, width, y);
    return image;
}

bool Save(const QImage& picture, const std::string& path) {
    // Converting guarantees 3 bytes per pixel for the encoder.
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        // Scan lines can be padded, so each row is copied as exactly width × 3 bytes.
        const uchar* line = image.constScanLine(y);
        rgb.insert(rgb.end(), line, line + image.width() * 3);
    }
    const std::vector<unsigned char> jpeg =
        kalvoris::EncodeJpeg(image.width(), image.height(), rgb, 90);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()),
              static_cast<std::streamsize>(jpeg.size()));
    // An empty result means encoding failed, and out.good() covers the write.
    return !jpeg.empty() && out.good();
}

void Title(QPainter& p, const QRect& r, const QString& text, int pointSize) {
    QFont font("Sans Serif", pointSize, QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for wrong usage, 1 when any picture failed to save, and 0 otherwise.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // QPainter needs a GUI application object to draw text with fonts.
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    bool ok = true;
    {
        // The 164 × 314 size matches the fixed size of the wizard's picture label.
        QImage image = Background(164, 314);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPair(p, QRectF(12, 120, 140, 150), 1);
        Title(p, QRect(0, 24, 164, 60), "Kalvoris", 18);
        // Painting is ended before saving, so the image is complete.
        p.end();
        // Save comes before && ok, so every picture is still attempted after a failure.
        ok = Save(image, folder + "/Wizard.jpg") && ok;
    }
    {
        QImage image = Background(140, 200);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPair(p, QRectF(10, 70, 120, 110), 3);
        Title(p, QRect(0, 12, 140, 40), "Kalvoris", 15);
        p.end();
        ok = Save(image, folder + "/WizardSelection.jpg") && ok;
    }
    {
        QImage image = Background(420, 240);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        DrawPair(p, QRectF(20, 110, 380, 110), 5);
        Title(p, QRect(0, 20, 420, 70), "Kalvoris", 30);
        p.end();
        ok = Save(image, folder + "/Splash.jpg") && ok;
    }
    return ok ? 0 : 1;
}
