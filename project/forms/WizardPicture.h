#pragma once

#include <QPixmap>
#include <string>

namespace kalvoris {

// A picture beside the program, decoded with libjpeg; a missing or broken file gives an empty
// pixmap, so its panel stays empty.
QPixmap WizardPicture(const std::string& programFolder, const std::string& fileName);

} // namespace kalvoris
