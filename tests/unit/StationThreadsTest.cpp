// The station search with real threads: searches on workers of their own, answers handed to a
// UI thread of its own, a mirror list that several first searches ask for at once, and a close
// while queries still wait. Run under the thread sanitizer without Qt.
#include "base/LanguageLines.h"
#include "directory/StationSearch.h"
#include "fakes/FakeSeams.h"
#include "fakes/StdUiThread.h"
#include "fakes/ThreadFakes.h"
#include "platform/WebQuery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::WebAnswer;

// Every search finds one station named after what was searched; the servers list names two
// mirrors. Each answer takes a little while, so searches overlap. A held query waits until it
// is stopped.
class SlowDirectory final : public platform::WebQuery {
public:
    WebAnswer Get(
        const std::string& address, const platform::WebQueryLimits&, std::stop_token stop) override
    {
        {
            const std::lock_guard lock(mutex_);
            asked_.push_back(address);
        }
        if (hold && address.find("/search?") != std::string::npos) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(1ms);
            }
            return { WebAnswer::Way::Stopped, 0, "", "stopped" };
        }
        std::this_thread::sleep_for(2ms);
        if (address.ends_with("/json/servers")) {
            return { WebAnswer::Way::Ok, 200, R"([{"name":"m1.test"},{"name":"m2.test"}])", "" };
        }
        const auto name = address.find("name=");
        const std::string text = address.substr(name + 5, address.find('&', name) - name - 5);
        return { WebAnswer::Way::Ok, 200,
            R"([{"name":")" + text + R"(","url":"http://)" + text + R"(/"}])", "" };
    }
    std::vector<std::string> Asked()
    {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    std::atomic<bool> hold = false;

private:
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

struct StationThreadsTest : testing::Test {
    fakes::StdUiThread ui;
    fakes::LockedFiles files;
    fakes::FixedTextMetrics metrics;
    app::LanguageLines language;
    SlowDirectory web;
    fakes::ThreadHost host;
    std::unique_ptr<directory::StationSearch> window;

    StationThreadsTest()
    {
        Ui([this] {
            window = std::make_unique<directory::StationSearch>(
                directory::StationSearchServices { metrics, web, ui, files, language },
                "https://all.test", "Zintaro/0.9", "/prog/MyStations.tpl", "");
            window->StartWorker = [this](std::function<void(std::stop_token)> body) {
                return host.StartWorker(std::move(body));
            };
            window->FormCreate();
        });
    }
    ~StationThreadsTest() override
    {
        // As the program closes: hand-overs refused, workers stopped and joined, then the window.
        ui.RefuseHandOvers();
        host.JoinAll();
        window.reset();
    }
    void Ui(const std::function<void()>& fn) { ASSERT_TRUE(ui.Invoke(fn)); }
    void Search(const std::string& text)
    {
        Ui([&] {
            window->SearchEdit.SetText(text);
            window->Search();
        });
    }
};

TEST_F(StationThreadsTest, OverlappingSearchesShowTheNewestAndAskForTheMirrorsOnce)
{
    for (int i = 0; i < 8; ++i) {
        Search("s" + std::to_string(i));
    }
    host.WaitUntilIdle();
    std::vector<std::string> rows;
    Ui([&] { rows = window->Results.Items(); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].starts_with("s7")) << rows[0];
    // The first searches may all ask for the list at once; one answer is taken for the run.
    const std::vector<std::string> asked = web.Asked();
    std::set<std::string> mirrors;
    for (const std::string& address : asked) {
        if (address.find("/json/stations/search") != std::string::npos) {
            mirrors.insert(address.substr(0, address.find("/json/")));
        }
    }
    EXPECT_EQ(mirrors.size(), 1u);
}

TEST_F(StationThreadsTest, AClosingProgramStopsTheQueriesThatWait)
{
    web.hold = true;
    Search("held");
    Search("held too");
    // The destructor refuses the hand-overs and joins: the held queries must see their stop.
}

} // namespace
