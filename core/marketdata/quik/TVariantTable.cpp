/*
 * Renders cells for text columns: Bool becomes "True" or "False", and non-text kinds become empty.
 */
#include "core/marketdata/quik/TVariantTable.h"

namespace kalvoris {

std::string TXlCell::TextForm() const {
    switch (kind) {
    case Text:
        return text;
    case Bool:
        return real != 0.0 ? "True" : "False";
    default:
        return {};
    }
}

} // namespace kalvoris
