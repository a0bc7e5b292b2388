// What a web view downloads: a page whose answer fails after its head says it could not be loaded, and the
// pictures of one page are bounded in bytes, in all, whatever the page asks for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "net/LoopbackServer.h"
#include "platform/html/HTMLDocument.h"
#include "platform/ui/WebView.h"

namespace {

using namespace uitest;

// Upper limit for each wait on the run loop; a wait ends as soon as its condition holds.
constexpr double kWait = 60.0;
constexpr std::size_t kMiB = 1024 * 1024;

// Keeps both outcomes apart, so a test can check that exactly one report came and that it was the
// right one.
class Failures : public ui::WebViewDelegate {
public:
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
    void webViewDidFailLoad(ui::WebView&, const std::string& failure) override { failures.push_back(failure); }
    int finished = 0;
    std::vector<std::string> failures;
};

class WebViewDownloadTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // Has to follow the base SetUp, which saves the scale that TearDown puts back; set any
        // earlier, 1 would be saved as the original.
        ui::Screen::mainScreen()->setScale(1);
        auto& http = server.server();
        // The head and part of the body, then the connection closes: chunked, or short of its announced length.
        http.Get("/dropped-chunked.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
                // The first call, at offset 0, sends the text; the second returns false, which
                // ends the answer without its closing chunk.
                if (offset > 0) return false;
                const std::string part = "<html><body><p>The first part of a page";
                return sink.write(part.data(), part.size());
            });
        });
        http.Get("/dropped-sized.txt", [](const httplib::Request&, httplib::Response& res) {
            // Announces 100000 bytes but delivers 4096.
            res.set_content_provider(100000, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                const std::string part(4096, 'a');
                return sink.write(part.data(), part.size());
            });
        });
        // More than a download takes, with no length announced: only its bytes tell.
        http.Get("/endless.txt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(256 * 1024, 'b');
                // Ends the answer from this side after 256 MiB, so the test also finishes if the
                // client never stops reading.
                if (offset > 256 * kMiB) return false;
                // Counted before the write, so the total may include one last chunk that was
                // refused.
                sent += chunk.size();
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A picture of many megabytes, as a camera's can be; which of them did not matter for the bound.
        http.Get(R"(/pictures/\d+\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("image/jpeg", [this](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(256 * 1024, 'p');
                if (offset == 0) {
                    // Keeps the highest number of downloads open together. A failed exchange loads
                    // the current maximum into seen, and the loop stops once that is no lower than
                    // now. The counters are atomic because the server may answer requests on
                    // several threads.
                    const int now = ++downloading;
                    int seen = mostAtOnce.load();
                    while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                    }
                }
                // 12 MiB is 48 chunks of 256 KiB. A finished picture leaves the count here and one
                // cut off by the client leaves it below, so each is taken off once.
                if (offset >= kPicture) {
                    --downloading;
                    sink.done();
                    return true;
                }
                if (!sink.write(chunk.data(), chunk.size())) {
                    --downloading;
                    return false;
                }
                // Counts only chunks whose write succeeded.
                picturesSent += chunk.size();
                return true;
            });
        });
        http.Get("/whole.txt", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("A page that arrives whole", "text/plain");
        });
        server.start();
    }

    // Runs the loop until the view stops loading and hands the view back even if that took too
    // long. The checks are EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    std::shared_ptr<ui::WebView> load(const std::string& path, const std::shared_ptr<Failures>& delegate) {
        auto web = ui::WebView::create({0, 0, 375, 667});
        web->setDelegate(delegate);
        EXPECT_TRUE(web->loadAddress(server.url(path)));
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
        return web;
    }

    static constexpr std::size_t kPicture = 12 * kMiB;
    nettest::LoopbackServer server;
    std::atomic<std::size_t> sent{0};
    std::atomic<std::size_t> picturesSent{0};
    std::atomic<int> downloading{0};
    std::atomic<int> mostAtOnce{0};
};

TEST_F(WebViewDownloadTest, APageWhoseDownloadFailsAfterItsHeadSaysItCouldNotBeLoaded) {
    struct Case {
        const char* path;
        bool fails;
    };
    const Case cases[] = {{"/dropped-chunked.html", true},
                          {"/dropped-sized.txt", true},
                          {"/endless.txt", true},
                          {"/whole.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto delegate = std::make_shared<Failures>();
        auto web = load(c.path, delegate);
        if (!c.fails) {
            EXPECT_EQ(web->failure(), std::nullopt);
            EXPECT_EQ(web->displayedText(), "A page that arrives whole");
            EXPECT_EQ(delegate->finished, 1);
            continue;
        }
        ASSERT_TRUE(web->failure());
        // In place of the part that did arrive, the view shows a message, and it holds no
        // document.
        EXPECT_NE(web->displayedText().find("The page could not be loaded"), std::string::npos) << web->displayedText();
        EXPECT_EQ(delegate->failures.size(), 1u);
        EXPECT_EQ(delegate->finished, 0) << "a failed page is not reported as loaded";
        EXPECT_EQ(web->htmlDocument(), nullptr);
    }
    // Only the endless answer adds to this count. The limit checked is half of what the server was
    // ready to send.
    EXPECT_LT(sent.load(), 128 * kMiB) << "the download stopped at its limit";
}

}  // namespace

namespace {

TEST_F(WebViewDownloadTest, ThePicturesOfAPageDownloadAFewAtATimeAndWithinTheBoundOfThePage) {
    std::string html = "<body>";
    // The sources are paths without a host, so they resolve against the address passed to showData
    // and reach the test server.
    for (int i = 0; i < 24; ++i) html += "<img src='/pictures/" + std::to_string(i) + ".jpg'>";
    auto web = ui::WebView::create({0, 0, 375, 667});
    // The page is handed over as data, so only its pictures are downloaded.
    web->showData(base::Data(std::string_view(html)), "text/html", server.url("/page.html"));
    ASSERT_NE(web->htmlDocument(), nullptr);
    // Loading lasts until the pictures are done too, so the counters are settled when this
    // returns.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !web->isLoading(); }, kWait));
    // Twenty-four pictures of 12 MiB would be 288 MiB; the page takes 64 MiB, and what the sockets held of the
    // downloads it cut off.
    EXPECT_GE(picturesSent.load(), 4 * kPicture) << "some pictures came whole";
    // The bound of 64 MiB plus 32 MiB of slack, because bytes written into a socket count as sent
    // even if the client never reads them.
    EXPECT_LT(picturesSent.load(), 64 * kMiB + 32 * kMiB);
    EXPECT_LE(mostAtOnce.load(), 4);
    EXPECT_EQ(web->failure(), std::nullopt) << "the page itself shows";
}

}  // namespace
