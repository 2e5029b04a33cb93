// The script interpreter against Lua 5.4 on the same strategy and the same values: main() reads
// 20 values through a host built-in, sums them, compares with thresholds and updates globals.
// One iteration is one pass of main(); items per second are passes per second. Prints the ratio
// of the two pass rates at the end.
#include "script/TCInterp.h"

#include <benchmark/benchmark.h>

using namespace kalvoris;

#ifdef KALVORIS_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int ValueCount = 4096;

// Seconds per pass of each side, for the ratio printed at the end.
double kalvorisPass = 0, luaPass = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::int64_t passCount() {
    return std::getenv("KALVORIS_BENCH_QUICK") ? 2000 : 1000000;
}

// Recorded-looking prices around 1.0.
const std::vector<double>& values() {
    static const std::vector<double> data = [] {
        std::vector<double> v(ValueCount);
        std::uint32_t seed = 12345;
        for (double& x : v) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.9 + (seed >> 8) % 2000 / 10000.0;
        }
        return v;
    }();
    return data;
}

struct Feed {
    std::size_t next = 0;
    double read() {
        double x = values()[next];
        next = (next + 1) % ValueCount;
        return x;
    }
};

const char* const KalvorisStrategy = "var high, low, position, passes;\r\n"
                                     "main() {\r\n"
                                     "  var i, v, sum;\r\n"
                                     "  sum = 0;\r\n"
                                     "  for (i = 0; i < 20; i = i + 1) {\r\n"
                                     "    v = value(i);\r\n"
                                     "    sum = sum + v;\r\n"
                                     "    if (v > 1.09) { high = high + 1; }\r\n"
                                     "    if (v < 0.91) { low = low + 1; }\r\n"
                                     "  }\r\n"
                                     "  if (sum > 20.2) { position = position + 1; }\r\n"
                                     "  if (sum < 19.8) { position = position - 1; }\r\n"
                                     "  passes = passes + 1;\r\n"
                                     "}\r\n";

struct KalvorisHost {
    TCInterp interp;
    BuiltinFunctionTable table{};
    Feed feed;

    KalvorisHost() {
        interp.AddGlobal("null", Variant::null());
        table[0] = {"value", &KalvorisHost::value, this};
        interp.BuiltinTable = table.data();
        interp.SetProgram(KalvorisStrategy);
    }
    static void value(Variant& result, void* context) {
        KalvorisHost& host = *static_cast<KalvorisHost*>(context);
        Variant index;
        host.interp.OpenArguments();
        host.interp.NextArgument(index);
        host.interp.CloseArguments();
        result = Variant::fromReal(host.feed.read());
    }
};

void BM_KalvorisStrategyPass(benchmark::State& state) {
    KalvorisHost host;
    if (host.interp.Run() != 1) {
        state.SkipWithError("script failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.interp.Run());
    kalvorisPass = secondsSince(start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["position"] = host.interp.FindGlobal("position")->toReal();
    state.counters["high"] = host.interp.FindGlobal("high")->toReal();
}
BENCHMARK(BM_KalvorisStrategyPass)->Iterations(passCount())->Unit(benchmark::kMicrosecond);

#ifdef KALVORIS_HAVE_LUA
const char* const LuaStrategy = "high = 0; low = 0; position = 0; passes = 0\n"
                                "function main()\n"
                                "  local sum = 0\n"
                                "  for i = 0, 19 do\n"
                                "    local v = value(i)\n"
                                "    sum = sum + v\n"
                                "    if v > 1.09 then high = high + 1 end\n"
                                "    if v < 0.91 then low = low + 1 end\n"
                                "  end\n"
                                "  if sum > 20.2 then position = position + 1 end\n"
                                "  if sum < 19.8 then position = position - 1 end\n"
                                "  passes = passes + 1\n"
                                "end\n";

int luaValue(lua_State* L) {
    Feed* feed = static_cast<Feed*>(lua_touserdata(L, lua_upvalueindex(1)));
    (void)luaL_checkinteger(L, 1);
    lua_pushnumber(L, feed->read());
    return 1;
}

void BM_LuaStrategyPass(benchmark::State& state) {
    Feed feed;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushlightuserdata(L, &feed);
    lua_pushcclosure(L, luaValue, 1);
    lua_setglobal(L, "value");
    if (luaL_dostring(L, LuaStrategy) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua_getglobal(L, "main");
        lua_call(L, 0, 0);
    }
    luaPass = secondsSince(start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    lua_getglobal(L, "position");
    state.counters["position"] = lua_tonumber(L, -1);
    lua_getglobal(L, "high");
    state.counters["high"] = lua_tonumber(L, -1);
    lua_close(L);
}
BENCHMARK(BM_LuaStrategyPass)->Iterations(passCount())->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (kalvorisPass > 0 && luaPass > 0) {
        std::printf("Strategy pass: Kalvoris %.3f us, Lua 5.4 %.3f us, ratio Kalvoris/Lua %.2f\n",
                    kalvorisPass * 1e6, luaPass * 1e6, luaPass / kalvorisPass);
    }
    return 0;
}
