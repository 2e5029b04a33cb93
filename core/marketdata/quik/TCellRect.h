#pragma once

namespace kalvoris {

// A block's cell range, 0-based and inclusive: R1C1:R10C6 is Left 0, Top 0, Right 5, Bottom 9.
struct TCellRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Rows() const { return Bottom - Top + 1; }
    int Cols() const { return Right - Left + 1; }
};

} // namespace kalvoris
