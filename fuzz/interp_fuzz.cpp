// Script text from outside must never crash, overrun or hang the interpreter: every bad script
// ends its run with one reported error (or, for endless loops, at the step budget). Each text
// also runs with remembered expressions off, and both readings must agree on every result,
// message and value passed to the host, under a large and a small step budget.
#include "script/TCInterp.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

std::string describe(const Variant& v) {
    return std::to_string(static_cast<int>(v.kind())) + ":" +
           (v.isNull() ? std::string("null") : v.toText());
}

struct Host {
    TCInterp interp;
    BuiltinFunctionTable table{};
    std::vector<std::string> log; // results, error messages and noted values, in order
    int reports = 0;

    explicit Host(bool fast) {
        interp.AddGlobal("null", Variant::null());
        table[0] = {"val", &Host::val, this};
        table[1] = {"pair", &Host::pair, this};
        table[2] = {"toint", &Host::toInt, this};
        table[3] = {"note", &Host::note, this};
        interp.BuiltinTable = table.data();
        interp.ErrorCallback = [](void* data, const std::string& message) {
            Host& host = *static_cast<Host*>(data);
            if (message.empty())
                std::abort();
            ++host.reports;
            host.log.push_back("error " + message);
        };
        interp.ErrorData = this;
        interp.StepLimit = 20000;
        interp.FastExpressions = fast;
    }

    Variant readOne() {
        Variant a;
        interp.OpenArguments();
        interp.NextArgument(a);
        interp.CloseArguments();
        return a;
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
        result = Variant::fromInteger(host.readOne().toInteger());
    }
    static void note(Variant& result, void* context) {
        Host& host = *static_cast<Host*>(context);
        Variant v = host.readOne();
        host.log.push_back(describe(v));
        result = Variant::fromInteger(0);
    }

    void run(const std::string& text, std::uint64_t stepLimit) {
        log.clear();
        interp.StepLimit = stepLimit;
        interp.SetProgram(text);
        for (int pass = 0; pass < 2; ++pass) {
            reports = 0;
            int result = interp.Run();
            if (result != 0 && result != 1)
                std::abort();
            if (reports > 1) // one error is reported once
                std::abort();
            log.push_back("result " + std::to_string(result));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Host fast(true), slow(false);
    std::string text(reinterpret_cast<const char*>(data), size);
    // A large budget, then a small one that ends the runs part way, inside remembered loops
    // and blocks as often as not.
    for (std::uint64_t limit : {std::uint64_t{20000}, std::uint64_t{1 + size % 61}}) {
        fast.run(text, limit);
        slow.run(text, limit);
        if (fast.log != slow.log)
            std::abort();
    }
    return 0;
}
