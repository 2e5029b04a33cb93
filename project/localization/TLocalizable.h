#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kalvoris {

// What the localiser needs of a window or component: the class it was made as (the name of the
// class-library control it stands for, such as "TButton"), its Name, its caption and its hint,
// and the components it owns. The GUI binds it to its widgets.
class TLocalizable {
public:
    virtual ~TLocalizable() = default;
    virtual std::string ClassName() const = 0;
    virtual std::string Name() const = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual std::string Hint() const = 0;
    virtual void SetHint(const std::string& text) = 0;
    // The owned components in ownership order.
    virtual std::vector<std::unique_ptr<TLocalizable>> Components() const = 0;
};

} // namespace kalvoris
