// The lifetime rules of a signal's connections: a slot runs only while its connection lives,
// and ending a connection is safe whatever has become of the signal.
#include "base/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// One scenario and the log it has to produce. `run` is a plain function pointer, so a scenario can
// capture nothing and builds its own log and signal; the cases share no state.
struct LifetimeCase {
    const char* name;
    // Connects slots "a" and "b" (which log their name) and emits as the case needs; returns the
    // log.
    std::vector<std::string> (*run)();
    std::vector<std::string> expected;
};

// The first emission logs "a" and "b". The closing brace then destroys `b`, which ends its
// connection, so the second emission adds only "a".
std::vector<std::string> EndOfScope()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    const ui::Connection a = signal.Connect([&log] { log.push_back("a"); });
    {
        const ui::Connection b = signal.Connect([&log] { log.push_back("b"); });
        signal.Emit();
    }
    signal.Emit();
    return log;
}

std::vector<std::string> ExplicitDisconnectTwice()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    ui::Connection a = signal.Connect([&log] { log.push_back("a"); });
    const ui::Connection b = signal.Connect([&log] { log.push_back("b"); });
    a.Disconnect();
    // Ending a connection that has already ended has to do nothing; in particular it must not take
    // "b" away.
    a.Disconnect();
    signal.Emit();
    return log;
}

std::vector<std::string> MovedConnection()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    ui::Connection kept;
    {
        ui::Connection a = signal.Connect([&log] { log.push_back("a"); });
        // The connection moves to `kept`, so the end of the moved-from `a` at the brace below must
        // not disconnect the slot. The first emission still logs "a".
        kept = std::move(a);
    }
    signal.Emit();
    kept = signal.Connect([&log] { log.push_back("b"); }); // ends "a"
    signal.Emit();
    return log;
}

std::vector<std::string> SignalGoneFirst()
{
    std::vector<std::string> log;
    // Declared outside the block so that it outlives the signal. Disconnect then runs on a
    // connection whose signal is already destroyed, and must not reach into it.
    ui::Connection a;
    {
        ui::Signal<> signal;
        a = signal.Connect([&log] { log.push_back("a"); });
        signal.Emit();
    }
    a.Disconnect();
    return log;
}

std::vector<std::string> SlotEndsItself()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    // The slot refers to `a`, so the variable has to exist before Connect is called. The
    // assignment fills it before the first emission.
    ui::Connection a;
    a = signal.Connect([&log, &a] {
        log.push_back("a");
        a.Disconnect();
    });
    const ui::Connection b = signal.Connect([&log] { log.push_back("b"); });
    signal.Emit();
    signal.Emit();
    return log;
}

std::vector<std::string> SlotEndsTheNextOne()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    // Declared first because the slot of `a` refers to it, but connected after `a` and before `c`.
    // Each emission therefore reaches `a` before it would reach "b", and gives "a", "c". In the
    // second one `a` disconnects a connection that has already ended.
    ui::Connection b;
    const ui::Connection a = signal.Connect([&log, &b] {
        log.push_back("a");
        b.Disconnect();
    });
    b = signal.Connect([&log] { log.push_back("b"); });
    const ui::Connection c = signal.Connect([&log] { log.push_back("c"); });
    signal.Emit();
    signal.Emit();
    return log;
}

std::vector<std::string> SlotConnectsAnother()
{
    std::vector<std::string> log;
    ui::Signal<> signal;
    // Empty until the slot has run once, which keeps the second emission from connecting again.
    // The first emission logs "a" alone, the second "a" and "b".
    std::optional<ui::Connection> b;
    const ui::Connection a = signal.Connect([&] {
        log.push_back("a");
        if (!b) {
            b = signal.Connect([&log] { log.push_back("b"); });
        }
    });
    signal.Emit();
    signal.Emit();
    return log;
}

std::vector<std::string> SlotDestroysTheSignal()
{
    std::vector<std::string> log;
    // Held by pointer so that a slot can destroy the signal while its Emit is still running. Emit
    // must not touch the signal's members after that slot returns. Both connections also outlive
    // the signal, so their destructors run with it gone.
    auto signal = std::make_unique<ui::Signal<>>();
    const ui::Connection a = signal->Connect([&] {
        log.push_back("a");
        signal.reset();
    });
    const ui::Connection b = signal->Connect([&log] { log.push_back("b"); });
    signal->Emit();
    return log;
}

class SignalLifetimeTest : public testing::TestWithParam<LifetimeCase> { };

TEST_P(SignalLifetimeTest, SlotsRunWhileTheirConnectionLives)
{
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// The lambda at the end makes each case's name part of the test's name, so names must be unique
// and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, SignalLifetimeTest,
    testing::Values(LifetimeCase { "EndOfScope", EndOfScope, { "a", "b", "a" } },
        LifetimeCase { "ExplicitDisconnectTwice", ExplicitDisconnectTwice, { "b" } },
        LifetimeCase { "MovedConnection", MovedConnection, { "a", "b" } },
        LifetimeCase { "SignalGoneFirst", SignalGoneFirst, { "a" } },
        // Disconnected while the signal runs: not called again, the others still are.
        LifetimeCase { "SlotEndsItself", SlotEndsItself, { "a", "b", "b" } },
        LifetimeCase { "SlotEndsTheNextOne", SlotEndsTheNextOne, { "a", "c", "a", "c" } },
        // Connected while the signal runs: called from the next emission on.
        LifetimeCase { "SlotConnectsAnother", SlotConnectsAnother, { "a", "a", "b" } },
        // The slots after the one that destroyed the signal do not run.
        LifetimeCase { "SlotDestroysTheSignal", SlotDestroysTheSignal, { "a" } }),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SignalTest, PassesItsArgumentsToEverySlot)
{
    ui::Signal<int, int> signal;
    std::vector<int> seen;
    // The arguments 4 and 2 become 4 * 10 + 2 = 42 here, and the second slot adds 4. The expected
    // order is also the order of connecting.
    const ui::Connection a
        = signal.Connect([&seen](int first, int count) { seen.push_back(first * 10 + count); });
    const ui::Connection b = signal.Connect([&seen](int first, int) { seen.push_back(first); });
    signal.Emit(4, 2);
    EXPECT_EQ(seen, (std::vector<int> { 42, 4 }));
}

} // namespace
