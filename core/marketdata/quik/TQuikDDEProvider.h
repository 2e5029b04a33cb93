#pragma once

#include "core/marketdata/quik/TQuikTable.h"

#include <memory>
#include <string>
#include <vector>

namespace kalvoris {

// The QUIK tables in creation order; the market-data thread serves their queues in this order.
class TQuikDDEProvider {
public:
    // Creates a table of that name and gives its index.
    int AddTable(const std::string& name);
    TQuikTable* GetTable(int index) const;
    // The first table whose name equals name exactly, or null.
    TQuikTable* FindTable(const std::string& name) const;
    int Count() const { return static_cast<int>(tables_.size()); }

private:
    std::vector<std::unique_ptr<TQuikTable>> tables_;
};

} // namespace kalvoris
