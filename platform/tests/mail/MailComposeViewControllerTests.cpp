// The mail composer: the message goes to the desktop's mail program as one "mailto:" address through the
// application's URL opener, and the delegate hears whether it was handed over; without an opener there is no mail.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ui/UiTestSupport.h"
#include "platform/mail/MailComposeViewController.h"
#include "support/RecordingMailComposeViewController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

// The two lists grow together, so errors[i] tells whether results[i] came with an error.
class RecordingMailDelegate : public base::Object, public MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult result,
                                                  const std::optional<base::Error>& error) override {
        results.push_back(result);
        errors.push_back(error.has_value());
    }
    std::vector<MailComposeResult> results;
    std::vector<bool> errors;
};

// Gives each test an application, a key window and a root controller to present from. The delegate
// lives as long as the test, so the results of several composers add up in it.
class MailComposeTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        app = Application::create();
        // canSendMail() is static and is handed no application, while the tests set the opener on
        // this one; being the shared application joins the two.
        Application::setSharedApplication(app);
        window = keyWindow();
        root = ViewController::create();
        window->setRootViewController(root);
    }
    std::shared_ptr<MailComposeViewController> compose() {
        auto composer = MailComposeViewController::create();
        composer->setMailComposeDelegate(delegate);
        composer->setSubject("Please join my shared Orvix session.");
        // The body has line breaks and a link with "?", "&" and "=", all of which would break a
        // mailto address if they went in as they are.
        composer->setMessageBody("Hello,\nthe link:\nhttp://h/launch?a=1&b=2\n", false);
        return composer;
    }
    // The count is the total since the test began, not the number of new results. It returns false
    // when ten seconds pass first.
    bool waitForResults(std::size_t count) {
        return base::RunLoop::main().runUntil([&] { return delegate->results.size() >= count; }, 10);
    }

    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<RecordingMailDelegate> delegate = std::make_shared<RecordingMailDelegate>();
};

TEST_F(MailComposeTest, TheMessageGoesToTheMailProgramAsOneMailtoAddress) {
    EXPECT_FALSE(MailComposeViewController::canSendMail()) << "no URL opener, no mail";
    std::vector<std::string> handed;
    // Captured by reference below, so changing it later changes what the installed opener answers.
    bool accept = true;
    app->setURLOpener([&](const std::string& url) {
        handed.push_back(url);
        return accept;
    });
    EXPECT_TRUE(MailComposeViewController::canSendMail());

    auto composer = compose();
    composer->setToRecipients({"ann@example.org"});
    // Spaces become %20, not "+", and each line break becomes the pair %0D%0A. The link's "&"
    // becomes %26; left alone, it would end the body at "a=1".
    EXPECT_EQ(composer->mailtoURL(),
              "mailto:ann@example.org?subject=Please%20join%20my%20shared%20Orvix%20session."
              "&body=Hello%2C%0D%0Athe%20link%3A%0D%0Ahttp%3A%2F%2Fh%2Flaunch%3Fa%3D1%26b%3D2%0D%0A");
    root->presentViewController(composer, false);
    ASSERT_TRUE(waitForResults(1));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], composer->mailtoURL());
    // A message the mail program took is reported as saved.
    EXPECT_EQ(delegate->results[0], MailComposeResult::Saved);
    // Shown again, the same composer hands nothing over a second time.
    root->dismissViewControllerAnimated(false);
    root->presentViewController(composer, false);
    // Runs the loop for a moment, so a second handing over would have had time to happen before
    // the count is checked.
    base::RunLoop::main().runFor(0.05);
    EXPECT_EQ(handed.size(), 1u);
    root->dismissViewControllerAnimated(false);

    // A mail program that cannot be started is a failure, with an error.
    accept = false;
    // A new composer is needed, because the first has handed its message over and would not ask
    // the opener again.
    auto second = compose();
    root->presentViewController(second, false);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(delegate->results[1], MailComposeResult::Failed);
    EXPECT_TRUE(delegate->errors[1]);
    root->dismissViewControllerAnimated(false);
}

// A mail program found missing only after the opener started (xdg-open's "no method available") is the one result,
// a failure; a program that has the message is saved, once the opener says so.
TEST_F(MailComposeTest, TheResultIsWhatTheOpenerFoundOutAfterTheStart) {
    // Both outcomes begin alike, with an opener that started, and differ only in what it reports
    // later.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "taken" : "no mail program");
        std::function<void(bool)> settle;
        // Returns true for "started" and keeps the callback, so the test decides when the outcome
        // is known and what it is.
        app->setReportingURLOpener([&](const std::string&, std::function<void(bool)> settled) {
            settle = std::move(settled);
            return true;
        });
        // The delegate still holds the earlier round's result, so this round's is found by index:
        // 0 first, then 1.
        const std::size_t before = delegate->results.size();
        auto composer = compose();
        root->presentViewController(composer, false);
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return static_cast<bool>(settle); }, 10));
        // The condition is never true, so this runs the loop for the full 0.05 seconds; its false
        // result is expected and ignored.
        base::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(delegate->results.size(), before) << "the start is no result yet";
        EXPECT_TRUE(root->view()->window()) << "the presenting screen stays in sight while the outcome is awaited";
        // The callback may come from any thread, and the result is still awaited through the main
        // loop. Joining ends the use of the round's local variables before they go.
        std::thread([&] { settle(opened); }).join();  // the opener's own thread
        ASSERT_TRUE(waitForResults(before + 1));
        EXPECT_EQ(delegate->results[before], opened ? MailComposeResult::Saved : MailComposeResult::Failed);
        EXPECT_EQ(delegate->errors[before], !opened);
        // Time for a second, unwanted result to show itself.
        base::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(delegate->results.size(), before + 1) << "one result";
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(MailComposeTest, ARecordingComposerTakesThePlaceOfTheRealOneWhileInstalled) {
    std::vector<std::string> handed;
    app->setURLOpener([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    {
        // The returned object stands for the installation: when the block ends and it goes, the
        // real composer is back.
        auto recording = RecordingMailComposeViewController::install();
        recording->canSendMail = false;
        EXPECT_FALSE(MailComposeViewController::canSendMail());
        recording->canSendMail = true;
        // The recording composer reports whatever result it is told to, here a failure, although
        // the opener set above would have accepted the message.
        recording->result = MailComposeResult::Failed;
        auto composer = compose();
        root->presentViewController(composer, false);
        ASSERT_TRUE(waitForResults(1));
        EXPECT_EQ(delegate->results[0], MailComposeResult::Failed);
        ASSERT_EQ(recording->presented.size(), 1u);
        EXPECT_EQ(recording->presented[0].subject, "Please join my shared Orvix session.");
        // The body is recorded as it was set, with plain line breaks and nothing percent-encoded.
        EXPECT_EQ(recording->presented[0].body, "Hello,\nthe link:\nhttp://h/launch?a=1&b=2\n");
        EXPECT_TRUE(handed.empty());
        root->dismissViewControllerAnimated(false);
    }
    EXPECT_TRUE(MailComposeViewController::canSendMail()) << "the real composer is back";
    // The cast gives null for a composer that is not the recording one, so this checks what
    // create() makes now.
    EXPECT_FALSE(dynamic_cast<RecordingMailComposeViewController*>(MailComposeViewController::create().get()));
}

}  // namespace
