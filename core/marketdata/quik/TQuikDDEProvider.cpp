/*
 * Owns the tables through pointers in a vector, so a TQuikTable pointer handed out stays valid as
 * more tables are added. Indices are positions in creation order.
 */
#include "core/marketdata/quik/TQuikDDEProvider.h"

namespace kalvoris {

int TQuikDDEProvider::AddTable(const std::string& name) {
    tables_.push_back(std::make_unique<TQuikTable>(name));
    return static_cast<int>(tables_.size()) - 1;
}

TQuikTable* TQuikDDEProvider::GetTable(int index) const {
    // Negative or too large indices give null instead of failing.
    if (index < 0 || index >= Count())
        return nullptr;
    return tables_[static_cast<size_t>(index)].get();
}

TQuikTable* TQuikDDEProvider::FindTable(const std::string& name) const {
    for (const auto& table : tables_) {
        if (table->Name == name)
            return table.get();
    }
    return nullptr;
}

} // namespace kalvoris
