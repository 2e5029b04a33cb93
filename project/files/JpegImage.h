#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// A JPEG picture decoded with libjpeg into 8-bit RGB rows. A broken or unreadable file is an
// error with libjpeg's message; it never ends the program.
struct JpegImage {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgb; // Width * 3 bytes per row, top row first
    std::string Error;              // empty when decoded

    bool Valid() const { return Error.empty() && Width > 0 && Height > 0; }
};

JpegImage DecodeJpeg(const std::vector<unsigned char>& bytes);
JpegImage LoadJpegFile(const std::string& path);

// RGB rows into a baseline JPEG of the quality given (1 .. 100); empty on failure.
std::vector<unsigned char> EncodeJpeg(int width, int height, const std::vector<unsigned char>& rgb,
                                      int quality);

} // namespace kalvoris
