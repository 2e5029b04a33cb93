#pragma once

// The one loader of the exchange libraries: loads a library by absolute path and binds every
// entry of its export list, as its C header describes it, to a member of the same name.

#include "platform/ipc/SharedLibrary.h"

#include <string>

namespace kalvoris::exchange {

// Declares, inside an export table struct, one function pointer per export list entry and the
// binding of them all; a missing export names itself in `missing`.
#define KALVORIS_EXCHANGE_MEMBER(ret, name, args) ret(*name) args = nullptr;
#define KALVORIS_EXCHANGE_BIND(ret, name, args)                                                    \
    if (!library.bind(name, #name)) {                                                              \
        missing = #name;                                                                           \
        return false;                                                                              \
    }
#define KALVORIS_EXCHANGE_BIND_ANY(ret, name, args) library.bind(name, #name);
#define KALVORIS_EXCHANGE_TABLE(Table, file, EXPORTS)                                              \
    struct Table {                                                                                 \
        static constexpr const char* fileName = file;                                              \
        EXPORTS(KALVORIS_EXCHANGE_MEMBER)                                                          \
        bool bindAll(const ipc::SharedLibrary& library, std::string& missing) {                    \
            EXPORTS(KALVORIS_EXCHANGE_BIND)                                                        \
            return true;                                                                           \
        }                                                                                          \
        void bindAvailable(const ipc::SharedLibrary& library) {                                    \
            EXPORTS(KALVORIS_EXCHANGE_BIND_ANY)                                                    \
        }                                                                                          \
    };

// A library whose exports are the members of `Table`. A missing export fails the load and
// leaves nothing bound; after unload() every member is null again.
template <typename Table> class ExchangeLoader : public Table {
public:
    bool load(const std::string& path) {
        unload();
        if (!library_.load(path)) {
            return false;
        }
        std::string missing;
        if (!Table::bindAll(library_, missing)) {
            unload();
            error_ = path + " has no export " + missing;
            return false;
        }
        return true;
    }
    // Loads the library and binds the exports it has, leaving the others null: a caller that
    // needs only some entries tests those before calling. False only when it does not load.
    bool loadAvailable(const std::string& path) {
        unload();
        if (!library_.load(path)) {
            return false;
        }
        Table::bindAvailable(library_);
        return true;
    }
    void unload() {
        static_cast<Table&>(*this) = Table{};
        library_.unload();
        error_.clear();
    }
    bool isLoaded() const { return library_.isLoaded(); }
    const std::string& error() const { return error_.empty() ? library_.error() : error_; }

private:
    ipc::SharedLibrary library_;
    std::string error_;
};

} // namespace kalvoris::exchange
