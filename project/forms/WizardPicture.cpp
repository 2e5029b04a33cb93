/*
 * Loads a JPEG from the program folder and turns its decoded RGB bytes into a pixmap, or a null
 * pixmap when decoding fails.
 */
#include "project/forms/WizardPicture.h"

#include "project/files/JpegImage.h"

#include <QImage>

namespace kalvoris {

QPixmap WizardPicture(const std::string& programFolder, const std::string& fileName) {
    // An empty folder leaves the file name relative.
    const std::string path = programFolder.empty() ? fileName : programFolder + "/" + fileName;
    const JpegImage jpeg = LoadJpegFile(path);
    if (!jpeg.Valid())
        return {};
    const QImage image(jpeg.Rgb.data(), jpeg.Width, jpeg.Height, jpeg.Width * 3,
                       QImage::Format_RGB888);
    // The QImage only wraps jpeg.Rgb, which dies on return, so it is copied first.
    return QPixmap::fromImage(image.copy());
}

} // namespace kalvoris
