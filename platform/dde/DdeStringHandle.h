#pragma once

#include "platform/dde/DdeTypes.h"

#include <string>
#include <string_view>

namespace kalvoris::dde {

// A string handle of a DDE client: a service, topic or item name the peers can carry. There is
// none for an empty name or one longer than the short-string limit.
class DdeStringHandle {
public:
    DdeStringHandle() = default;
    static DdeStringHandle Create(std::string_view text) {
        DdeStringHandle handle;
        if (!text.empty() && text.size() <= DdeMaxName) {
            handle.name_.assign(text);
            handle.valid_ = true;
        }
        return handle;
    }

    explicit operator bool() const { return valid_; }
    const std::string& Name() const { return name_; }
    void Free() {
        name_.clear();
        valid_ = false;
    }

private:
    std::string name_;
    bool valid_ = false;
};

} // namespace kalvoris::dde
