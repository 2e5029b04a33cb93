/*
 * Puts the strategy tester behind a virtual interface, so the script thread and built-ins can
 * drive a BasicSystemTester of any leg type without being templates themselves. BoundScriptTester
 * forwards each call to the tester it refers to. The index, step and position queries read the
 * tester's fields directly, while starting, stepping, trading and the current prices call the
 * tester's methods.
 */
#pragma once

#include "script/TSystemTester.h"

namespace kalvoris {

// The strategy tester as the script thread and the built-ins drive it. The callers hold
// SeriesLock around every call, as the tester itself takes no lock.
class ScriptTester {
public:
    virtual ~ScriptTester() = default;
    virtual void StartTest(int maxPosition) = 0;
    virtual int StartIndex() const = 0;
    virtual int EndIndex() const = 0;
    virtual int TestStep() const = 0;
    virtual int CurrentIndex() const = 0;
    virtual void Step() = 0;
    virtual void SetMaxPosition(int maxPosition) = 0;
    virtual int MaxPosition() const = 0;
    virtual int Position() const = 0;
    virtual double CurrentBid() const = 0;
    virtual double CurrentAsk() const = 0;
    virtual void Buy(int lots) = 0;
    virtual void Sell(int lots) = 0;
    virtual void ClosePosition() = 0;
    virtual void ChangePosition(int target) = 0;
};

// Binds a BasicSystemTester of any leg type.
template <class Leg> class BoundScriptTester : public ScriptTester {
public:
    // Holds only a reference, so the bound tester must outlive this object.
    explicit BoundScriptTester(BasicSystemTester<Leg>& tester) : Tester(tester) {}
    void StartTest(int maxPosition) override { Tester.StartTest(maxPosition); }
    int StartIndex() const override { return Tester.StartIndex; }
    int EndIndex() const override { return Tester.EndIndex; }
    int TestStep() const override { return Tester.TestStep; }
    int CurrentIndex() const override { return Tester.CurrentIndex; }
    void Step() override { Tester.Step(); }
    // Unlike StartTest, this sets the limit by writing the tester's field, without calling into
    // the tester.
    void SetMaxPosition(int maxPosition) override { Tester.MaxPosition = maxPosition; }
    int MaxPosition() const override { return Tester.MaxPosition; }
    int Position() const override { return Tester.Position; }
    double CurrentBid() const override { return Tester.CurrentBid(); }
    double CurrentAsk() const override { return Tester.CurrentAsk(); }
    void Buy(int lots) override { Tester.Buy(lots); }
    void Sell(int lots) override { Tester.Sell(lots); }
    void ClosePosition() override { Tester.ClosePosition(); }
    void ChangePosition(int target) override { Tester.ChangePosition(target); }

    BasicSystemTester<Leg>& Tester;
};

} // namespace kalvoris
