// Script text from outside must never crash, overrun or hang the interpreter: every bad script
// ends its run with one reported error (or, for endless loops, at the step budget).
#include "script/TCInterp.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Host {
    TCInterp interp;
    BuiltinFunctionTable table{};
    int reports = 0;

    Host() {
        interp.AddGlobal("null", Variant::null());
        table[0] = {"val", &Host::val, this};
        table[1] = {"pair", &Host::pair, this};
        table[2] = {"toint", &Host::toInt, this};
        interp.BuiltinTable = table.data();
        interp.ErrorCallback = [](void* data, const std::string& message) {
            if (message.empty())
                std::abort();
            ++static_cast<Host*>(data)->reports;
        };
        interp.ErrorData = this;
        interp.StepLimit = 20000;
    }

    static void val(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        host.interp.OpenArguments();
        host.interp.CloseArguments();
        result = Variant::fromReal(1.25);
    }
    static void pair(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant a, b;
        host.interp.OpenArguments();
        host.interp.NextArgument(a);
        host.interp.NextArgument(b);
        host.interp.CloseArguments();
        result = Variant::add(a, b);
    }
    static void toInt(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant a;
        host.interp.OpenArguments();
        host.interp.NextArgument(a);
        host.interp.CloseArguments();
        result = Variant::fromInteger(a.toInteger());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host host;
    host.interp.SetProgram(std::string(reinterpret_cast<const char*>(data), size));
    for (int pass = 0; pass < 2; ++pass) {
        host.reports = 0;
        int result = host.interp.Run();
        if (result != 0 && result != 1)
            std::abort();
        if (host.reports > 1) // one error is reported once
            std::abort();
    }
    return 0;
}
