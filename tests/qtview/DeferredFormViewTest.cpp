// A window built when its form is first shown: nothing of it before, its timers running all the
// same, and once built it follows the form as a window built at the start does.
#include "qtview/FormView.h"
#include "qtview/Pictures.h"
#include "qtview/QtTextMetrics.h"
#include "ui/Timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` or 5 s have passed.
template <class Done> bool Await(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(DeferredFormView, BuildsTheWindowAtTheFirstShowAndDrivesTheTimersFromTheStart)
{
    qtview::QtTextMetrics metrics;
    ui::Form form { "Later", "Later", 300, 100, metrics };
    ui::Label label { &form, "Status", 0, 0, "idle" };
    ui::Timer timer(form, 20);
    int ticks = 0;
    timer.OnTimer = [&ticks] { ++ticks; };
    const qtview::Pictures pictures;
    qtview::DeferredFormView deferred(form, pictures);

    // Hidden: no window, yet the timer runs (a timed recording waits in a hidden window).
    label.SetCaption("waiting");
    timer.SetEnabled(true);
    EXPECT_TRUE(Await([&ticks] { return ticks >= 2; }));
    EXPECT_EQ(deferred.View(), nullptr);

    // The first show builds it from the form as it is now, and shows it.
    form.Show();
    ASSERT_NE(deferred.View(), nullptr);
    QWidget* window = deferred.View()->Window();
    EXPECT_TRUE(window->isVisible());
    auto* shown = window->findChild<QLabel*>(QStringLiteral("Status"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("waiting"));
    label.SetCaption("playing");
    EXPECT_EQ(shown->text(), QStringLiteral("playing"));

    // Hidden and shown again: the same window.
    form.Hide();
    EXPECT_FALSE(window->isVisible());
    form.Show();
    EXPECT_EQ(deferred.View()->Window(), window);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
