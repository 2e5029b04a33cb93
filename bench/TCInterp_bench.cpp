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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Length of the shared value table. Feed wraps its position modulo this count, so after 4096 reads
// the sequence starts over.
constexpr int ValueCount = 4096;

// CPU seconds per pass of each side, for the ratio printed at the end.
double kalvorisPass = 0, luaPass = 0;

// CPU time of the running thread: on a busy machine, wall time would mostly measure the
// other processes.
double threadSeconds() {
    // Zero-initialized, so the result is 0 if clock_gettime leaves the struct untouched.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into one double. For example, 2 s and 500000000 ns give
    // 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::int64_t passCount() {
    // Only the variable's presence is tested, so any value, even an empty one, selects the short
    // run. The count becomes the fixed iteration count of both strategy benchmarks.
    return std::getenv("KALVORIS_BENCH_QUICK") ? 2000 : 1000000;
}

// Recorded-looking prices around 1.0.
const std::vector<double>& values() {
    // Built once on first call and shared by every Feed, so both sides of a comparison read the
    // same table.
    static const std::vector<double> data = [] {
        std::vector<double> v(ValueCount);
        std::uint32_t seed = 12345;
        for (double& x : v) {
            // A linear congruential step. The arithmetic wraps modulo 2^32 because seed is a
            // 32-bit unsigned integer, so every run yields the same sequence.
            seed = seed * 1664525u + 1013904223u;
            // The bits from 8 up, taken mod 2000, give 0 to 1999, so x lies in 0.9 to 1.0999.
            // Worked: the first step turns 12345 into 87628868; shifted this is 342300, mod 2000
            // it is 300, so x is 0.93.
            x = 0.9 + (seed >> 8) % 2000 / 10000.0;
        }
        return v;
    }();
    return data;
}

// A cursor over the shared table. Each host owns its own Feed starting at 0, so a script and its
// Lua twin that call the host the same number of times see the same values in the same order.
struct Feed {
    // Position of the next value. read() keeps it below ValueCount, while point() only increments
    // it and applies the modulo to the sum instead.
    std::size_t next = 0;
    // Taken only by point(); read() runs without it.
    std::mutex lock;
    // Returns the value at the cursor and advances with wraparound. For example, next 4095 returns
    // values()[4095] and leaves next at 0. No caller index is involved.
    double read() {
        double x = values()[next];
        next = (next + 1) % ValueCount;
        return x;
    }
    // A point of a series as the script built-ins read one: under the series' lock, the index
    // checked against the points there are.
    double point(std::int64_t index) {
        // The cursor moves on every call that gets past the range check, so repeating an index
        // gives a new value. With next at 0, point(19) returns values()[19], and a second
        // point(19) returns values()[20].
        std::lock_guard<std::mutex> hold(lock);
        // An index of -1 or 4096 returns 0 and leaves the cursor where it was.
        if (index < 0 || index >= ValueCount)
            return 0;
        return values()[(static_cast<std::size_t>(index) + next++) % ValueCount];
    }
};

// The same strategy as its Lua twin further down, with lines ending in CR LF, as withCrLf produces
// for the shapes. The thresholds 1.09 and 0.91 sit near the ends of the 0.9 to 1.0999 range, so
// high and low count rare values. The 20-value sum is compared with 20.2 and 19.8.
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

// Wires one TCInterp to a Feed through three host built-ins. Feed holds a mutex, so the host can
// be neither copied nor moved. That keeps valid, for the host's whole life, the this pointers
// stored in the table and the table.data() pointer handed to the interpreter.
struct KalvorisHost {
    TCInterp interp;
    BuiltinFunctionTable table{};
    Feed feed;

    KalvorisHost() {
        interp.AddGlobal("null", Variant::null());
        // Each entry pairs a script-visible name with a static function and the context pointer
        // that function receives. Here the context is this host, so the functions can reach interp
        // and feed.
        table[0] = {"value", &KalvorisHost::value, this};
        table[1] = {"series", &KalvorisHost::series, this};
        table[2] = {"tostr", &KalvorisHost::tostr, this};
        // The interpreter keeps only a pointer into table. The table lives as a member of the same
        // host, so it stays in place for as long as interp does.
        interp.BuiltinTable = table.data();
        // Installs the main strategy. The shape benchmarks call SetProgram again with their own
        // text on a host built this way.
        interp.SetProgram(KalvorisStrategy);
    }
    // Built-in value(i). The open, next and close calls fetch the one argument, which is then
    // unused. The result is the next feed value, so it depends on how many calls came before, not
    // on the index.
    static void value(Variant& result, void* context) {
        KalvorisHost& host = *static_cast<KalvorisHost*>(context);
        Variant index;
        host.interp.OpenArguments();
        host.interp.NextArgument(index);
        host.interp.CloseArguments();
        result = Variant::fromReal(host.feed.read());
    }
    // Built-in series(i). The argument is converted with toInteger and passed to Feed::point, so
    // it goes through the lock and the range check; an out-of-range index yields 0.
    static void series(Variant& result, void* context) {
        KalvorisHost& host = *static_cast<KalvorisHost*>(context);
        Variant index;
        host.interp.OpenArguments();
        host.interp.NextArgument(index);
        host.interp.CloseArguments();
        result = Variant::fromReal(host.feed.point(index.toInteger()));
    }
    // As the strategy built-in of that name.
    static void tostr(Variant& result, void* context) {
        KalvorisHost& host = *static_cast<KalvorisHost*>(context);
        Variant v;
        host.interp.OpenArguments();
        host.interp.NextArgument(v);
        host.interp.CloseArguments();
        // A null argument becomes the text null; any other value goes through toText. The Lua
        // twins need no such function, since .. turns numbers into text itself.
        result = Variant::fromText(v.isNull() ? "null" : v.toText());
    }
};

// Times whole runs of the main strategy. One Run before the loop must return 1; otherwise the
// benchmark is skipped and kalvorisPass stays 0, which suppresses its summary line in main().
void BM_KalvorisStrategyPass(benchmark::State& state) {
    KalvorisHost host;
    if (host.interp.Run() != 1) {
        state.SkipWithError("script failed");
        return;
    }
    // Thread CPU time is taken around the loop separately from the library's own timing, and feeds
    // the summary ratio printed by main().
    const double start = threadSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.interp.Run());
    // CPU seconds per pass. For example, 2.0 s over 1000000 iterations gives 2e-6 s, printed later
    // as 2.000 us.
    kalvorisPass = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The globals left after all passes appear as counters beside the Lua run's counters of the
    // same names.
    state.counters["position"] = host.interp.FindGlobal("position")->toReal();
    state.counters["high"] = host.interp.FindGlobal("high")->toReal();
}
// A fixed iteration count from passCount(), so both sides make the same number of passes rather
// than counts chosen by the library.
BENCHMARK(BM_KalvorisStrategyPass)->Iterations(passCount())->Unit(benchmark::kMicrosecond);

#ifdef KALVORIS_HAVE_LUA
// Lua twin of KalvorisStrategy. Loading the chunk sets the four globals to 0, and for i = 0, 19
// covers the same 20 indexes as i < 20. Unlike the shapes' twins, it calls value as a global on
// each use.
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

// Lua side of series, with the feed pointer as upvalue 1 of the closure. luaL_checkinteger raises
// a Lua error when the argument is not an integer-valued number; otherwise the call goes through
// the same locked Feed::point.
int luaSeries(lua_State* L) {
    Feed* feed = static_cast<Feed*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushnumber(L, feed->point(luaL_checkinteger(L, 1)));
    return 1;
}

// Lua side of value. The argument is checked as an integer and then discarded, just as the script
// side ignores it, and one number is returned.
int luaValue(lua_State* L) {
    Feed* feed = static_cast<Feed*>(lua_touserdata(L, lua_upvalueindex(1)));
    (void)luaL_checkinteger(L, 1);
    lua_pushnumber(L, feed->read());
    return 1;
}

// A Lua state running a strategy's twin, its value() reading its own feed.
struct LuaHost {
    Feed feed;
    // Created by the member initializer before the constructor body runs, and closed by the
    // destructor.
    lua_State* L = luaL_newstate();
    // Stays empty when the chunk loads; otherwise it holds the Lua error message, which the
    // benchmarks pass to SkipWithError.
    std::string error;

    // Both closures hold this host's feed address as a light-userdata upvalue, so each host's Lua
    // functions read only its own feed. luaL_dostring runs the chunk at once, which sets the
    // globals and defines main.
    explicit LuaHost(const char* program) {
        luaL_openlibs(L);
        lua_pushlightuserdata(L, &feed);
        lua_pushcclosure(L, luaValue, 1);
        lua_setglobal(L, "value");
        lua_pushlightuserdata(L, &feed);
        lua_pushcclosure(L, luaSeries, 1);
        lua_setglobal(L, "series");
        if (luaL_dostring(L, program) != LUA_OK)
            error = lua_tostring(L, -1);
    }
    ~LuaHost() { lua_close(L); }
    // Copying is deleted because a copy would close the same state a second time, and its closures
    // would still point at the original feed.
    LuaHost(const LuaHost&) = delete;
    LuaHost& operator=(const LuaHost&) = delete;
    // One strategy pass: main is looked up by name on each call and called with no arguments and
    // no results. lua_call is unprotected, so a Lua error inside main is not caught here.
    void pass() {
        lua_getglobal(L, "main");
        lua_call(L, 0, 0);
    }
    // lua_tonumber gives 0 for a global that is nil or not convertible to a number. The pop leaves
    // the stack as it was.
    double global(const char* name) {
        lua_getglobal(L, name);
        const double x = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return x;
    }
    std::string globalText(const char* name) {
        lua_getglobal(L, name);
        // luaL_tolstring pushes the converted text above the global, so two values are popped. The
        // text is copied into a std::string first, because the Lua string may be collected once it
        // is off the stack.
        std::string text = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return text;
    }
};

// Lua counterpart of BM_KalvorisStrategyPass. A load error in the chunk skips the benchmark and
// leaves luaPass at 0.
void BM_LuaStrategyPass(benchmark::State& state) {
    LuaHost lua(LuaStrategy);
    if (!lua.error.empty()) {
        state.SkipWithError(lua.error.c_str());
        return;
    }
    const double start = threadSeconds();
    for (auto _ : state)
        lua.pass();
    // The same CPU-seconds-per-pass figure as kalvorisPass; the two are paired in the summary.
    luaPass = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["position"] = lua.global("position");
    state.counters["high"] = lua.global("high");
}
BENCHMARK(BM_LuaStrategyPass)->Iterations(passCount())->Unit(benchmark::kMicrosecond);
#endif

// Strategy shapes, each with its Lua twin written as a Lua user writes it: locals, the host
// function held in a local. State lives in globals on both sides, as a strategy keeps it
// between passes.
struct Shape {
    // Label used in the registered benchmark names and in the summary lines.
    const char* name;
    const char* kalvoris; // lines joined with CR LF below
    // The Lua twin, loaded unchanged by LuaHost.
    const char* lua;
    // CPU seconds per pass from the separate runs. Each stays 0 until its run completes.
    double kalvorisPass = 0, luaPass = 0;
    // The two sides taking turns in blocks of passes, each side's time summed apart.
    double kalvorisTurns = 0, luaTurns = 0;
    // Globals besides `passes` that both sides must leave alike, compared as texts (integers
    // and texts only: the two write reals with different digits).
    std::vector<const char*> same = {};
};

// Each script and its twin call the host built-ins the same number of times per pass, and each
// side reads its own Feed from position 0, so both sides sum or compare the same values. The first
// sixteen shapes give only the name and the two programs, leaving the times at 0 and same empty.
// The last four write out the four zeros to reach same.
Shape shapes[] = {
    {"moving average, while",
     "var position, passes;\n"
     "main() {\n"
     "  var i, sum, fast, slow;\n"
     "  sum = 0;\n"
     "  i = 0;\n"
     "  while (i < 20) {\n"
     "    sum = sum + value(i);\n"
     "    i = i + 1;\n"
     "  }\n"
     "  slow = sum / 20;\n"
     "  sum = 0;\n"
     "  i = 0;\n"
     "  while (i < 5) {\n"
     "    sum = sum + value(i);\n"
     "    i = i + 1;\n"
     "  }\n"
     "  fast = sum / 5;\n"
     "  if (fast > slow) { position = position + 1; } else { position = position - 1; }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local sum = 0\n"
     "  local i = 0\n"
     "  while i < 20 do\n"
     "    sum = sum + value(i)\n"
     "    i = i + 1\n"
     "  end\n"
     "  local slow = sum / 20\n"
     "  sum = 0\n"
     "  i = 0\n"
     "  while i < 5 do\n"
     "    sum = sum + value(i)\n"
     "    i = i + 1\n"
     "  end\n"
     "  local fast = sum / 5\n"
     "  if fast > slow then position = position + 1 else position = position - 1 end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"moving average, for",
     "var position, passes;\n"
     "main() {\n"
     "  var i, sum, fast, slow;\n"
     "  sum = 0;\n"
     "  for (i = 0; i < 20; i = i + 1) {\n"
     "    sum = sum + value(i);\n"
     "  }\n"
     "  slow = sum / 20;\n"
     "  sum = 0;\n"
     "  for (i = 0; i < 5; i = i + 1) {\n"
     "    sum = sum + value(i);\n"
     "  }\n"
     "  fast = sum / 5;\n"
     "  if (fast > slow) { position = position + 1; } else { position = position - 1; }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local sum = 0\n"
     "  for i = 0, 19 do\n"
     "    sum = sum + value(i)\n"
     "  end\n"
     "  local slow = sum / 20\n"
     "  sum = 0\n"
     "  for i = 0, 4 do\n"
     "    sum = sum + value(i)\n"
     "  end\n"
     "  local fast = sum / 5\n"
     "  if fast > slow then position = position + 1 else position = position - 1 end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"script functions",
     "var total, passes;\n"
     "spread(a, b, k) {\n"
     "  var d;\n"
     "  d = a - b * k;\n"
     "  return d;\n"
     "}\n"
     "score(x, lo, hi) {\n"
     "  var s;\n"
     "  s = 0;\n"
     "  if (x > hi) { s = 1; }\n"
     "  if (x < lo) { s = -1; }\n"
     "  return s;\n"
     "}\n"
     "main() {\n"
     "  var i, v, w;\n"
     "  for (i = 0; i < 10; i = i + 1) {\n"
     "    v = value(i);\n"
     "    w = value(i);\n"
     "    total = total + score(spread(v, w, 0.98), -0.05, 0.05);\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "total = 0; passes = 0\n"
     "local value = value\n"
     "local function spread(a, b, k)\n"
     "  local d = a - b * k\n"
     "  return d\n"
     "end\n"
     "local function score(x, lo, hi)\n"
     "  local s = 0\n"
     "  if x > hi then s = 1 end\n"
     "  if x < lo then s = -1 end\n"
     "  return s\n"
     "end\n"
     "function main()\n"
     "  for i = 0, 9 do\n"
     "    local v = value(i)\n"
     "    local w = value(i)\n"
     "    total = total + score(spread(v, w, 0.98), -0.05, 0.05)\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"text building",
     "var line, passes;\n"
     "main() {\n"
     "  var i, s;\n"
     "  s = \"bars\";\n"
     "  for (i = 0; i < 10; i = i + 1) {\n"
     "    if (value(i) > 1) { s = s + \";up\"; } else { s = s + \";down\"; }\n"
     "  }\n"
     "  line = s + \".\";\n"
     "  passes = passes + 1;\n"
     "}\n",
     "line = ''; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local s = 'bars'\n"
     "  for i = 0, 9 do\n"
     "    if value(i) > 1 then s = s .. ';up' else s = s .. ';down' end\n"
     "  end\n"
     "  line = s .. '.'\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"breakout, ifs in else",
     "var position, passes;\n"
     "main() {\n"
     "  var i, v, top, bottom, last;\n"
     "  top = value(0);\n"
     "  bottom = top;\n"
     "  for (i = 1; i < 30; i = i + 1) {\n"
     "    v = value(i);\n"
     "    if (v > top) {\n"
     "      top = v;\n"
     "    } else {\n"
     "      if (v < bottom) { bottom = v; }\n"
     "    }\n"
     "  }\n"
     "  last = value(30);\n"
     "  if (last > top) {\n"
     "    position = 1;\n"
     "  } else {\n"
     "    if (last < bottom) { position = -1; } else { if (position > 0) { position = 0; } }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local top = value(0)\n"
     "  local bottom = top\n"
     "  for i = 1, 29 do\n"
     "    local v = value(i)\n"
     "    if v > top then\n"
     "      top = v\n"
     "    else\n"
     "      if v < bottom then bottom = v end\n"
     "    end\n"
     "  end\n"
     "  local last = value(30)\n"
     "  if last > top then\n"
     "    position = 1\n"
     "  else\n"
     "    if last < bottom then position = -1 else if position > 0 then position = 0 end end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"decision tree",
     "var position, passes;\n"
     "main() {\n"
     "  var a, b, c;\n"
     "  a = value(0);\n"
     "  b = value(1);\n"
     "  c = value(2);\n"
     "  if (a > b) {\n"
     "    if (b > c) {\n"
     "      position = position + 1;\n"
     "    } else {\n"
     "      if (a > c) { position = position + 2; } else { position = position - 1; }\n"
     "    }\n"
     "  } else {\n"
     "    if (a > c) {\n"
     "      position = position - 2;\n"
     "    } else {\n"
     "      if (b > c) { position = position + 3; } else { position = position - 3; }\n"
     "    }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local a = value(0)\n"
     "  local b = value(1)\n"
     "  local c = value(2)\n"
     "  if a > b then\n"
     "    if b > c then\n"
     "      position = position + 1\n"
     "    else\n"
     "      if a > c then position = position + 2 else position = position - 1 end\n"
     "    end\n"
     "  else\n"
     "    if a > c then\n"
     "      position = position - 2\n"
     "    else\n"
     "      if b > c then position = position + 3 else position = position - 3 end\n"
     "    end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"else if tree",
     "var position, passes, a1, a2, a3, a4, a5, a6, a7, a8;\n"
     "main() {\n"
     "  var i, x;\n"
     "  for (i = 0; i < 8; i = i + 1) {\n"
     "    x = value(i);\n"
     "    if (x > 1.09) { a1 = a1 + 1; }\n"
     "    else if (x > 1.07) { a2 = a2 + 1; }\n"
     "    else if (x > 1.05) { a3 = a3 + 1; }\n"
     "    else if (x > 1.03) { a4 = a4 + 1; }\n"
     "    else if (x > 1.01) { a5 = a5 + 1; }\n"
     "    else if (x > 0.99) { a6 = a6 + 1; }\n"
     "    else if (x > 0.97) { a7 = a7 + 1; }\n"
     "    else if (x > 0.95) { a8 = a8 + 1; }\n"
     "    else { position = position + 1; }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0; a1 = 0; a2 = 0; a3 = 0; a4 = 0; a5 = 0; a6 = 0; a7 = 0; a8 = 0\n"
     "local value = value\n"
     "function main()\n"
     "  for i = 0, 7 do\n"
     "    local x = value(i)\n"
     "    if x > 1.09 then a1 = a1 + 1\n"
     "    elseif x > 1.07 then a2 = a2 + 1\n"
     "    elseif x > 1.05 then a3 = a3 + 1\n"
     "    elseif x > 1.03 then a4 = a4 + 1\n"
     "    elseif x > 1.01 then a5 = a5 + 1\n"
     "    elseif x > 0.99 then a6 = a6 + 1\n"
     "    elseif x > 0.97 then a7 = a7 + 1\n"
     "    elseif x > 0.95 then a8 = a8 + 1\n"
     "    else position = position + 1 end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"else if tree, in braces",
     "var position, passes, a1, a2, a3, a4, a5;\n"
     "main() {\n"
     "  var i, x;\n"
     "  i = 0;\n"
     "  while (i < 8) {\n"
     "    x = value(i);\n"
     "    if (x > 1.08) { a1 = a1 + 1; } else {\n"
     "      if (x > 1.04) { a2 = a2 + 1; } else {\n"
     "        if (x > 1.0) { a3 = a3 + 1; } else {\n"
     "          if (x > 0.96) { a4 = a4 + 1; } else { a5 = a5 + 1; }\n"
     "        }\n"
     "      }\n"
     "    }\n"
     "    i = i + 1;\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "position = 0; passes = 0; a1 = 0; a2 = 0; a3 = 0; a4 = 0; a5 = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local i = 0\n"
     "  while i < 8 do\n"
     "    local x = value(i)\n"
     "    if x > 1.08 then a1 = a1 + 1 else\n"
     "      if x > 1.04 then a2 = a2 + 1 else\n"
     "        if x > 1.0 then a3 = a3 + 1 else\n"
     "          if x > 0.96 then a4 = a4 + 1 else a5 = a5 + 1 end\n"
     "        end\n"
     "      end\n"
     "    end\n"
     "    i = i + 1\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"do while window",
     "var z, passes;\n"
     "main() {\n"
     "  var i, v, sum, sq, mean;\n"
     "  sum = 0;\n"
     "  sq = 0;\n"
     "  i = 0;\n"
     "  do {\n"
     "    v = value(i);\n"
     "    sum = sum + v;\n"
     "    sq = sq + v * v;\n"
     "    i = i + 1;\n"
     "  } while (i < 20);\n"
     "  mean = sum / 20;\n"
     "  z = (v - mean) / (sq / 20 - mean * mean + 0.0001);\n"
     "  passes = passes + 1;\n"
     "}\n",
     "z = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local sum = 0\n"
     "  local sq = 0\n"
     "  local i = 0\n"
     "  local v\n"
     "  repeat\n"
     "    v = value(i)\n"
     "    sum = sum + v\n"
     "    sq = sq + v * v\n"
     "    i = i + 1\n"
     "  until not (i < 20)\n"
     "  local mean = sum / 20\n"
     "  z = (v - mean) / (sq / 20 - mean * mean + 0.0001)\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"recursive calls",
     "var total, passes;\n"
     "fib(n) {\n"
     "  if (n < 2) { return n; }\n"
     "  return fib(n - 1) + fib(n - 2);\n"
     "}\n"
     "main() {\n"
     "  total = total + fib(10);\n"
     "  passes = passes + 1;\n"
     "}\n",
     "total = 0; passes = 0\n"
     "local function fib(n)\n"
     "  if n < 2 then return n end\n"
     "  return fib(n - 1) + fib(n - 2)\n"
     "end\n"
     "function main()\n"
     "  total = total + fib(10)\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"nested calls in expressions",
     "var total, passes;\n"
     "scale(x, k) {\n"
     "  return x * k - k;\n"
     "}\n"
     "clamp(x, lo, hi) {\n"
     "  if (x < lo) { return lo; }\n"
     "  if (x > hi) { return hi; }\n"
     "  return x;\n"
     "}\n"
     "main() {\n"
     "  var i;\n"
     "  for (i = 0; i < 10; i = i + 1) {\n"
     "    total = total + clamp(scale(value(i), 10), -0.5, 0.5) * 2;\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "total = 0; passes = 0\n"
     "local value = value\n"
     "local function scale(x, k)\n"
     "  return x * k - k\n"
     "end\n"
     "local function clamp(x, lo, hi)\n"
     "  if x < lo then return lo end\n"
     "  if x > hi then return hi end\n"
     "  return x\n"
     "end\n"
     "function main()\n"
     "  for i = 0, 9 do\n"
     "    total = total + clamp(scale(value(i), 10), -0.5, 0.5) * 2\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"calls in conditions",
     "var longs, shorts, passes;\n"
     "above(x, level) {\n"
     "  return x > level;\n"
     "}\n"
     "band(x, mid, width) {\n"
     "  if (above(x, mid + width)) { return 1; }\n"
     "  if (above(mid - width, x)) { return -1; }\n"
     "  return 0;\n"
     "}\n"
     "main() {\n"
     "  var i, s;\n"
     "  for (i = 0; i < 10; i = i + 1) {\n"
     "    s = band(value(i), 1.0, 0.05);\n"
     "    if (s > 0) { longs = longs + 1; } else if (s < 0) { shorts = shorts + 1; }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "longs = 0; shorts = 0; passes = 0\n"
     "local value = value\n"
     "local function above(x, level)\n"
     "  return x > level\n"
     "end\n"
     "local function band(x, mid, width)\n"
     "  if above(x, mid + width) then return 1 end\n"
     "  if above(mid - width, x) then return -1 end\n"
     "  return 0\n"
     "end\n"
     "function main()\n"
     "  for i = 0, 9 do\n"
     "    local s = band(value(i), 1.0, 0.05)\n"
     "    if s > 0 then longs = longs + 1 elseif s < 0 then shorts = shorts + 1 end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"recursion over a series",
     "var mean, passes;\n"
     "sumFrom(i, n) {\n"
     "  if (i >= n) { return 0; }\n"
     "  return value(i) + sumFrom(i + 1, n);\n"
     "}\n"
     "main() {\n"
     "  mean = sumFrom(0, 20) / 20;\n"
     "  passes = passes + 1;\n"
     "}\n",
     "mean = 0; passes = 0\n"
     "local value = value\n"
     "local function sumFrom(i, n)\n"
     "  if i >= n then return 0 end\n"
     "  return value(i) + sumFrom(i + 1, n)\n"
     "end\n"
     "function main()\n"
     "  mean = sumFrom(0, 20) / 20\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"series read under lock",
     "var last, passes;\n"
     "main() {\n"
     "  var i, s;\n"
     "  s = 0;\n"
     "  for (i = 0; i < 20; i = i + 1) {\n"
     "    s = s + series(i);\n"
     "  }\n"
     "  last = s / 20;\n"
     "  passes = passes + 1;\n"
     "}\n",
     "last = 0; passes = 0\n"
     "local series = series\n"
     "function main()\n"
     "  local s = 0\n"
     "  for i = 0, 19 do\n"
     "    s = s + series(i)\n"
     "  end\n"
     "  last = s / 20\n"
     "  passes = passes + 1\n"
     "end\n"},
    // The same kinds of loop spelt otherwise: an index worked out in the call, the highest
    // point kept, a global summed, a loop counting down on a joined condition.
    {"series, index worked out",
     "var last, high, passes;\n"
     "main() {\n"
     "  var i, v, s;\n"
     "  s = 0;\n"
     "  high = series(0);\n"
     "  for (i = 1; i < 20; i = i + 1) {\n"
     "    v = series(20 - i);\n"
     "    if (v > high) { high = v; }\n"
     "    s = s + v * i;\n"
     "  }\n"
     "  last = s / 190;\n"
     "  passes = passes + 1;\n"
     "}\n",
     "last = 0; high = 0; passes = 0\n"
     "local series = series\n"
     "function main()\n"
     "  local s = 0\n"
     "  high = series(0)\n"
     "  for i = 1, 19 do\n"
     "    local v = series(20 - i)\n"
     "    if v > high then high = v end\n"
     "    s = s + v * i\n"
     "  end\n"
     "  last = s / 190\n"
     "  passes = passes + 1\n"
     "end\n"},
    {"global sum, countdown",
     "var total, count, passes;\n"
     "main() {\n"
     "  var n, x;\n"
     "  n = 20;\n"
     "  while (n > 0 && total > -1000000) {\n"
     "    x = value(n);\n"
     "    total = total + x - 1;\n"
     "    if (x >= 1.0 && x < 1.05) { count = count + 1; }\n"
     "    n = n - 1;\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "total = 0; count = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local n = 20\n"
     "  while n > 0 and total > -1000000 do\n"
     "    local x = value(n)\n"
     "    total = total + x - 1\n"
     "    if x >= 1.0 and x < 1.05 then count = count + 1 end\n"
     "    n = n - 1\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n"},
    // Spellings the shapes above do not have: conditions joined with || over two series, a
    // search that stops on a flag in the loop's condition (Lua breaks out), a function whose
    // value comes from one branch of a chain, and text built from numbers.
    {"joined conditions, two series",
     "var both, neither, passes;\n"
     "main() {\n"
     "  var i, a, b;\n"
     "  for (i = 0; i < 20; i = i + 1) {\n"
     "    a = value(i);\n"
     "    b = series(i);\n"
     "    if ((a > 1.0 && b > 1.0) || (a < 0.95 && b < 0.95)) {\n"
     "      both = both + 1;\n"
     "    } else if (!(a > b) || b == a) {\n"
     "      neither = neither + 1;\n"
     "    }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "both = 0; neither = 0; passes = 0\n"
     "local value, series = value, series\n"
     "function main()\n"
     "  for i = 0, 19 do\n"
     "    local a = value(i)\n"
     "    local b = series(i)\n"
     "    if (a > 1.0 and b > 1.0) or (a < 0.95 and b < 0.95) then\n"
     "      both = both + 1\n"
     "    elseif not (a > b) or b == a then\n"
     "      neither = neither + 1\n"
     "    end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n",
     0,
     0,
     0,
     0,
     {"both", "neither"}},
    {"search until a cross",
     "var longs, shorts, crossed, passes;\n"
     "main() {\n"
     "  var i, v, prev, found;\n"
     "  found = 0;\n"
     "  prev = value(0);\n"
     "  for (i = 1; i < 30 && found == 0; i = i + 1) {\n"
     "    v = value(i);\n"
     "    if (prev < 1.0) {\n"
     "      if (v >= 1.04) {\n"
     "        found = i;\n"
     "        longs = longs + 1;\n"
     "      }\n"
     "    } else {\n"
     "      if (v < 0.96) {\n"
     "        found = i;\n"
     "        shorts = shorts + 1;\n"
     "      }\n"
     "    }\n"
     "    prev = v;\n"
     "  }\n"
     "  crossed = crossed + found;\n"
     "  passes = passes + 1;\n"
     "}\n",
     "longs = 0; shorts = 0; crossed = 0; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local found = 0\n"
     "  local prev = value(0)\n"
     "  for i = 1, 29 do\n"
     "    local v = value(i)\n"
     "    if prev < 1.0 then\n"
     "      if v >= 1.04 then\n"
     "        found = i\n"
     "        longs = longs + 1\n"
     "        break\n"
     "      end\n"
     "    else\n"
     "      if v < 0.96 then\n"
     "        found = i\n"
     "        shorts = shorts + 1\n"
     "        break\n"
     "      end\n"
     "    end\n"
     "    prev = v\n"
     "  end\n"
     "  crossed = crossed + found\n"
     "  passes = passes + 1\n"
     "end\n",
     0,
     0,
     0,
     0,
     {"longs", "shorts", "crossed"}},
    {"returns from a chain",
     "var score, passes;\n"
     "grade(x) {\n"
     "  if (x > 1.08) { return 2; }\n"
     "  else if (x > 1.02) { return 1; }\n"
     "  else if (x < 0.92) { return -2; }\n"
     "  else if (x < 0.98) { return -1; }\n"
     "  else { return 0; }\n"
     "}\n"
     "main() {\n"
     "  var i, g;\n"
     "  for (i = 0; i < 12; i = i + 1) {\n"
     "    g = grade(value(i));\n"
     "    if (g != 0) { score = score + g; }\n"
     "  }\n"
     "  passes = passes + 1;\n"
     "}\n",
     "score = 0; passes = 0\n"
     "local value = value\n"
     "local function grade(x)\n"
     "  if x > 1.08 then return 2\n"
     "  elseif x > 1.02 then return 1\n"
     "  elseif x < 0.92 then return -2\n"
     "  elseif x < 0.98 then return -1\n"
     "  end\n"
     "  return 0\n"
     "end\n"
     "function main()\n"
     "  for i = 0, 11 do\n"
     "    local g = grade(value(i))\n"
     "    if g ~= 0 then score = score + g end\n"
     "  end\n"
     "  passes = passes + 1\n"
     "end\n",
     0,
     0,
     0,
     0,
     {"score"}},
    {"text with numbers",
     "var line, passes;\n"
     "main() {\n"
     "  var i, n, s;\n"
     "  s = \"\";\n"
     "  n = 0;\n"
     "  for (i = 0; i < 8; i = i + 1) {\n"
     "    if (value(i) > 1.0) {\n"
     "      n = n + 1;\n"
     "      s = s + tostr(i) + \"+ \";\n"
     "    } else {\n"
     "      s = s + tostr(i) + \"- \";\n"
     "    }\n"
     "  }\n"
     "  line = s + \"up \" + tostr(n);\n"
     "  passes = passes + 1;\n"
     "}\n",
     "line = ''; passes = 0\n"
     "local value = value\n"
     "function main()\n"
     "  local s = ''\n"
     "  local n = 0\n"
     "  for i = 0, 7 do\n"
     "    if value(i) > 1.0 then\n"
     "      n = n + 1\n"
     "      s = s .. i .. '+ '\n"
     "    else\n"
     "      s = s .. i .. '- '\n"
     "    end\n"
     "  end\n"
     "  line = s .. 'up ' .. n\n"
     "  passes = passes + 1\n"
     "end\n",
     0,
     0,
     0,
     0,
     {"line"}},
};

// Puts a CR before every LF, so "a;\nb" becomes "a;\r\nb". The shapes' LF-only texts thus reach
// SetProgram with the same line ends as KalvorisStrategy. An existing CR is not checked for, so
// the input should use bare LF.
std::string withCrLf(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n')
            out += '\r';
        out += *c;
    }
    return out;
}

// Passes each side makes in one turn of an alternating run.
constexpr int TurnPasses = 2000;

// Passes per side for each shape. The separate runs use it as their fixed count; the alternating
// run divides it by TurnPasses, so 300000 becomes 150 iterations of 2000 passes per side.
std::int64_t shapePassCount() {
    return std::getenv("KALVORIS_BENCH_QUICK") ? 2000 : 300000;
}

// Like BM_KalvorisStrategyPass, but for one shape. The constructor's strategy is replaced by the
// shape's text, converted to CR LF, before the checking Run.
void BM_KalvorisShape(benchmark::State& state, Shape* shape) {
    KalvorisHost host;
    host.interp.SetProgram(withCrLf(shape->kalvoris));
    if (host.interp.Run() != 1) {
        state.SkipWithError("script failed");
        return;
    }
    const double start = threadSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.interp.Run());
    shape->kalvorisPass = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The untimed checking Run is included, so passes reads one more than the iteration count.
    state.counters["passes"] = host.interp.FindGlobal("passes")->toReal();
}

#ifdef KALVORIS_HAVE_LUA
void BM_LuaShape(benchmark::State& state, Shape* shape) {
    LuaHost lua(shape->lua);
    if (!lua.error.empty()) {
        state.SkipWithError(lua.error.c_str());
        return;
    }
    // An untimed pass that matches the script side's checking Run, so the passes counters of the
    // two separate runs end equal.
    lua.pass();
    const double start = threadSeconds();
    for (auto _ : state)
        lua.pass();
    shape->luaPass = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["passes"] = lua.global("passes");
}

// Both sides in turns of a few thousand passes: a processor whose speed drifts during the run
// (common on a virtual machine) then slows both alike instead of whichever ran second.
void BM_AlternatingShape(benchmark::State& state, Shape* shape) {
    // Both hosts are built before anything is timed. A failing Run and a load error both skip the
    // benchmark with the same message.
    KalvorisHost host;
    host.interp.SetProgram(withCrLf(shape->kalvoris));
    LuaHost lua(shape->lua);
    if (host.interp.Run() != 1 || !lua.error.empty()) {
        state.SkipWithError("script failed");
        return;
    }
    // Matches the script's checking Run, so both sides have made one pass before the turns start.
    // The passes check after the loop relies on this.
    lua.pass();
    double ours = 0, theirs = 0;
    std::int64_t passes = 0;
    // Each iteration is one turn per side: TurnPasses timed script passes, then TurnPasses timed
    // Lua passes, with the two sums kept apart.
    for (auto _ : state) {
        double start = threadSeconds();
        for (int i = 0; i < TurnPasses; ++i)
            benchmark::DoNotOptimize(host.interp.Run());
        ours += threadSeconds() - start;
        start = threadSeconds();
        for (int i = 0; i < TurnPasses; ++i)
            lua.pass();
        theirs += threadSeconds() - start;
        passes += TurnPasses;
    }
    // Per-pass averages over all turns. For example, 0.6 s over 300000 passes gives 2e-6 s.
    shape->kalvorisTurns = ours / static_cast<double>(passes);
    shape->luaTurns = theirs / static_cast<double>(passes);
    // Lua time over script time, the same direction as the summary ratio. A value above 1 means
    // the script made more passes per second.
    state.counters["ratio"] = theirs / ours;
    // Both totals count the untimed pass plus every turn. A mismatch marks the run as failed.
    if (host.interp.FindGlobal("passes")->toReal() != lua.global("passes"))
        state.SkipWithError("the two sides made different numbers of passes");
    // Each listed global is compared as text. Inside this loop, ours is the script's global, not
    // the time sum above. A global missing on the script side also counts as a difference.
    for (const char* name : shape->same) {
        const Variant* ours = host.interp.FindGlobal(name);
        if (!ours || ours->toText() != lua.globalText(name))
            state.SkipWithError(
                (std::string("the two sides left different values in ") + name).c_str());
    }
}
#endif

// Registers up to three benchmarks per shape. Each gets a pointer into the static shapes array,
// where it stores its times for main() to print. Without Lua, only the script benchmarks are
// registered.
void registerShapes() {
    for (Shape& shape : shapes) {
        benchmark::RegisterBenchmark((std::string("Kalvoris/") + shape.name).c_str(),
                                     BM_KalvorisShape, &shape)
            ->Iterations(shapePassCount())
            ->Unit(benchmark::kMicrosecond);
#ifdef KALVORIS_HAVE_LUA
        benchmark::RegisterBenchmark((std::string("Lua/") + shape.name).c_str(), BM_LuaShape,
                                     &shape)
            ->Iterations(shapePassCount())
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Alternating/") + shape.name).c_str(),
                                     BM_AlternatingShape, &shape)
            ->Iterations(std::max<std::int64_t>(1, shapePassCount() / TurnPasses))
            ->Unit(benchmark::kMillisecond);
#endif
    }
}

} // namespace

int main(int argc, char** argv) {
    // Runtime registration happens before the run, so the shape benchmarks are run along with the
    // two registered by BENCHMARK.
    registerShapes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A summary line prints only when both sides stored a nonzero time, so skipped or filtered-out
    // runs, or a build without Lua, print nothing. The ratio is Lua time over Kalvoris time, the
    // ratio of pass rates: 2 us against 3 us prints 1.50.
    if (kalvorisPass > 0 && luaPass > 0) {
        std::printf("Strategy pass: Kalvoris %.3f us, Lua 5.4 %.3f us, ratio Kalvoris/Lua %.2f\n",
                    kalvorisPass * 1e6, luaPass * 1e6, luaPass / kalvorisPass);
    }
    // One line per shape from the separate runs, with the name padded to 24 columns.
    for (const Shape& shape : shapes)
        if (shape.kalvorisPass > 0 && shape.luaPass > 0)
            std::printf("%-24s Kalvoris %.3f us, Lua 5.4 %.3f us, ratio Kalvoris/Lua %.2f\n",
                        shape.name, shape.kalvorisPass * 1e6, shape.luaPass * 1e6,
                        shape.luaPass / shape.kalvorisPass);
    // One line per shape from the alternating runs, whose times were measured turn by turn.
    for (const Shape& shape : shapes)
        if (shape.kalvorisTurns > 0 && shape.luaTurns > 0)
            std::printf("%-24s in turns: Kalvoris %.3f us, Lua 5.4 %.3f us, ratio Kalvoris/Lua "
                        "%.2f\n",
                        shape.name, shape.kalvorisTurns * 1e6, shape.luaTurns * 1e6,
                        shape.luaTurns / shape.kalvorisTurns);
    return 0;
}
