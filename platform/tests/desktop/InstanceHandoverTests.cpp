// Handing a link to the running instance over its socket: where the socket lives and who may use it, which URLs
// are taken, to which sockets a link is written at all, what a stale socket or a stalled sender does to the next
// start, and what is left when it ends.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "support/TemporaryDirectory.h"
#include "platform/desktop/InstanceHandover.h"

namespace {

using ui::InstanceHandover;
using Result = InstanceHandover::SendResult;
// Limit for the waits in receive() and for the send in the stall test. The stalled sender there
// must be given up well within it.
constexpr double kPatience = 10;

// A runtime directory of the test's own, as XDG_RUNTIME_DIR.
class InstanceHandoverTest : public ::testing::Test {
protected:
    // The directory is set to 0700 because send() answers untrusted when group or others have
    // rights on it. The variable belongs to the whole process, so its old value is kept for
    // TearDown().
    void SetUp() override {
        // Copied into a string, since setenv() below may invalidate the pointer that getenv()
        // returned.
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) previous = value;
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (previous) {
            ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    // Worked out from the environment on each call, and dereferenced without a check, so
    // XDG_RUNTIME_DIR must hold a usable directory when it is called.
    std::string path() const { return *InstanceHandover::socketPathFor("orvix", "/home/reader/.local/share/orvix"); }
    std::shared_ptr<InstanceHandover> listen() {
        std::string error;
        // The callback holds the fixture's address, so the handover must end before the fixture
        // does. "Orvixs" is in mixed case so that the ORVIXS link below passes only if case is
        // ignored on both sides.
        auto handover = InstanceHandover::listen(path(), {"orvix", "Orvixs"},
                                                 [this](const std::string& url) { received.push_back(url); }, error);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. Callers assert
        // the pointer themselves before using it.
        EXPECT_TRUE(handover) << error;
        return handover;
    }
    // The count is the total since the test began, not the number of new links: a test that has
    // already received one waits for 2 to see the next.
    bool receive(std::size_t count) {
        return base::RunLoop::main().runUntil([&] { return received.size() >= count; }, kPatience);
    }
    static bool exists(const std::string& file) {
        struct stat status;
        // lstat() rather than stat(), so a symbolic link counts as present even when its target is
        // gone.
        return ::lstat(file.c_str(), &status) == 0;
    }

    testsupport::TemporaryDirectory runtime;
    // Empty when the variable was unset, which TearDown() must restore differently from a variable
    // set to an empty string.
    std::optional<std::string> previous;
    std::vector<std::string> received;
};

TEST_F(InstanceHandoverTest, TheSocketIsNamedAfterTheDataDirectoryInTheUsersRuntimeDirectory) {
    const auto first = InstanceHandover::socketPathFor("orvix", "/home/reader/.local/share/orvix");
    ASSERT_TRUE(first);
    // rfind() from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(first->rfind(runtime.path() + "/orvix-", 0), 0u) << *first;
    EXPECT_EQ(first->substr(first->size() - 7), ".socket");
    EXPECT_EQ(first, InstanceHandover::socketPathFor("orvix", "/home/reader/.local/share/orvix"));
    EXPECT_NE(first, InstanceHandover::socketPathFor("orvix", "/tmp/run-2/data/orvix")) << "another data directory";

    // An empty value, a relative path and an unset variable must each give no path, rather than a
    // socket in the working directory or at the root.
    for (const char* unusable : std::vector<const char*>{"", "relative/run", nullptr}) {
        if (unusable) {
            ::setenv("XDG_RUNTIME_DIR", unusable, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_FALSE(InstanceHandover::socketPathFor("orvix", "/data")) << (unusable ? unusable : "unset");
    }
    ::setenv("XDG_RUNTIME_DIR", ("/" + std::string(120, 'r')).c_str(), 1);
    // The directory alone is 121 characters, and sun_path holds 108 bytes on Linux. The path must
    // be refused, not cut short, as a shortened one could name another file.
    EXPECT_FALSE(InstanceHandover::socketPathFor("orvix", "/data")) << "longer than a socket address holds";
}

TEST_F(InstanceHandoverTest, OnlyTheUsersOwnLinksOfTheProgramsSchemesAreTaken) {
    auto handover = listen();
    ASSERT_TRUE(handover);
    struct stat status;
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the user's only";
    EXPECT_EQ(status.st_uid, ::geteuid());

    const std::string longest = "orvix://h/" + std::string(InstanceHandover::MaximumURLLength - 10, 'a');
    struct Case {
        std::string url;
        Result result;
    };
    // The near misses are a scheme that merely starts like ours, a scheme without a colon and a
    // colon in front. Control characters are refused too. The URL with a NUL passes its length,
    // 16, because a plain C string would end after 14 characters and be a valid link.
    const std::vector<Case> cases = {
        {"orvix://127.0.0.1:8080/studylist?PatientID=P1", Result::delivered},
        {"ORVIXS://host/imageviewer?StudyInstanceUID=1.2", Result::delivered},
        {longest, Result::delivered},
        {longest + "a", Result::refused},
        {"https://host/studylist", Result::refused},
        {"file:///etc/passwd", Result::refused},
        {"orvixx://host/", Result::refused},
        {"orvix", Result::refused},
        {":orvix://host/", Result::refused},
        {"", Result::refused},
        {"orvix://host/a\nb", Result::refused},
        {std::string("orvix://host/a\0b", 16), Result::refused},
        {"orvix://host/\x1b[2J", Result::refused},
    };
    std::vector<std::string> expected;
    // All the links are sent before this test turns the main loop, so the answer "delivered" must
    // not depend on the loop running.
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceHandover::send(path(), c.url), c.result) << c.url.substr(0, 60);
        if (c.result == Result::delivered) expected.push_back(c.url);
    }
    ASSERT_TRUE(receive(expected.size()));
    // receive() stops as soon as enough links are there. One more turn lets a duplicate or a
    // refused link that is still queued show up in the comparison.
    base::RunLoop::main().runOnce();
    EXPECT_EQ(received, expected) << "in the order they came, each once";
}

TEST_F(InstanceHandoverTest, ALinkIsWrittenOnlyToTheUsersOwnSocketInADirectoryNobodyElseMayUse) {
    const std::string link = "orvix://127.0.0.1:8080/studylist?username=reader&password=s3cret";
    const std::string elsewhere = runtime.path() + "/elsewhere.socket";
    std::string error;
    // The same instance serves at the expected path and, for the link case, at another one.
    auto handover = listen();
    ASSERT_TRUE(handover);
    // A live socket of the same user, as the target of the symbolic link below. A sender that
    // followed the link would deliver here, and the test would see it in received.
    auto other = InstanceHandover::listen(elsewhere, {"orvix"}, [this](const std::string& url) { received.push_back(url); },
                                          error);
    ASSERT_TRUE(other) << error;
    const std::string aside = runtime.path() + "/aside.socket";

    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    // Each case spoils one thing and then restores it, so an untrusted answer has a single cause.
    // Mode 0755 gives others no right to write, and must be refused all the same.
    const std::vector<Case> cases = {
        {"the runtime directory open to the group", [&] { ::chmod(runtime.path().c_str(), 0770); },
         [&] { ::chmod(runtime.path().c_str(), 0700); }},
        {"the runtime directory open to everyone", [&] { ::chmod(runtime.path().c_str(), 0755); },
         [&] { ::chmod(runtime.path().c_str(), 0700); }},
        {"the socket open to others", [&] { ::chmod(path().c_str(), 0666); }, [&] { ::chmod(path().c_str(), 0600); }},
        {"a link at the socket's path",
         [&] {
             // Renaming keeps the listening socket bound to its file, so moving it back makes the
             // instance reachable again. A failed ASSERT leaves only this lambda, not the test.
             ASSERT_EQ(::rename(path().c_str(), aside.c_str()), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), path().c_str()), 0);
         },
         [&] {
             ::unlink(path().c_str());
             ::rename(aside.c_str(), path().c_str());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(InstanceHandover::send(path(), link, 2), Result::untrusted);
        c.undo();
    }
    // Gives a link that was wrongly written the chance to reach the callback before the list is
    // checked.
    base::RunLoop::main().runOnce();
    EXPECT_TRUE(received.empty()) << "nothing was written";
    // As the runtime directory and the socket should be, the link goes over.
    EXPECT_EQ(InstanceHandover::send(path(), link), Result::delivered);
    ASSERT_TRUE(receive(1));
    // Exactly one entry also shows that none of the four refused attempts arrived late.
    EXPECT_EQ(received, std::vector<std::string>{link});
}

// The socket file and its directory are the user's, but the process that listens on it is another user's: it
// could have put itself there before the instance started. The sender asks the peer's credentials and writes
// nothing. A child made root's socket and listens on it as "nobody"; it answers how many bytes reached it.
TEST_F(InstanceHandoverTest, ALinkIsNotWrittenToASocketServedByAnotherUser) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "serving a socket as another user needs root and a user \"nobody\"";
    // Copied now, because getpwnam() returns storage that a later call may overwrite.
    const uid_t other = nobody->pw_uid;
    const gid_t otherGroup = nobody->pw_gid;
    // The child reports on the first pipe that it is listening, or that it failed, and on the
    // second how many bytes it read.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    // Worked out before the fork, since building a string allocates memory and the child must keep
    // to system calls.
    const std::string socketPath = path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit(), so the test framework's reporting and the fixture's
    // cleanup do not run a second time in it.
    if (child == 0) {
        // Only system calls from here on: the test's other threads are not in the child.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and one byte is held back, so the copied path ends in a NUL.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        char status = 'x';
        // The order matters. The file is made and restricted as root, so its owner and mode look
        // right. The group goes before the user, as setgid() needs the rights that setuid() gives
        // up. listen() comes last because Linux records the credentials a client sees at that
        // call; made earlier, it would show root.
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::chmod(socketPath.c_str(), 0600) == 0 && ::setgid(otherGroup) == 0 && ::setuid(other) == 0 &&
            ::listen(fd, 1) == 0)
            status = 'r';
        (void)!::write(ready[1], &status, 1);
        long received = -1;
        if (status == 'r') {
            const int connection = ::accept(fd, nullptr, nullptr);
            // If the sender closes without writing, the first read() returns 0 and the count stays
            // 0.
            received = 0;
            char buffer[256];
            ssize_t n;
            while (connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0) received += n;
        }
        (void)!::write(report[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char status = 0;
    // Waits until the child listens, so the send cannot come too early. The parent has closed its
    // own write end, so a child that dies gives a read of 0 rather than a hang.
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'r') << "the child could not serve the socket as nobody";

    EXPECT_EQ(InstanceHandover::send(socketPath, "orvix://127.0.0.1:8080/studylist?PatientID=RS1001", 2),
              Result::untrusted);
    long received = -1;
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    // The starting value of -1 fails here as well, so a report that never came is not taken for
    // "no bytes".
    EXPECT_EQ(received, 0) << "bytes were written to the other user's socket";
    int exitStatus = 0;
    ::waitpid(child, &exitStatus, 0);
    ::close(ready[0]);
    ::close(report[0]);
    ::unlink(socketPath.c_str());
}

TEST_F(InstanceHandoverTest, OneInstanceListensAStaleSocketIsReplacedAndNothingIsLeftBehind) {
    // With no file at the path the answer is noInstance, not untrusted, so the caller can tell
    // that it is the first.
    EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/"), Result::noInstance);
    {
        auto first = listen();
        ASSERT_TRUE(first);
        std::string error;
        // The refused listen() must leave the first one's socket file in place. The send after it
        // would fail if the file had been removed or replaced.
        EXPECT_FALSE(InstanceHandover::listen(path(), {"orvix"}, [](const std::string&) {}, error));
        EXPECT_NE(error.find("another instance"), std::string::npos) << error;
        EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/"), Result::delivered) << "the first one still serves";
        ASSERT_TRUE(receive(1));
    }
    EXPECT_FALSE(exists(path())) << "removed at the end";
    EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/"), Result::noInstance);

    // A program that crashed leaves its socket; nobody answers there, so the next one takes the path over.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
    // bind() creates the file and close() does not remove it. As listen() was never called, a
    // connection is refused, just as after a crash.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(exists(path()));
    EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/"), Result::noInstance);
    auto next = listen();
    ASSERT_TRUE(next);
    EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/again"), Result::delivered);
    // Two in total: one from the first instance above and this one. The sends answered with
    // noInstance add nothing.
    ASSERT_TRUE(receive(2));
    EXPECT_EQ(received.back(), "orvix://host/again");

    // Something else at the path is not removed.
    next.reset();
    // Cuts the directory and the slash off, leaving the name inside the runtime directory. The
    // listener was ended first, so the path is free for an ordinary file.
    runtime.write(path().substr(runtime.path().size() + 1), "a file");
    std::string error;
    EXPECT_FALSE(InstanceHandover::listen(path(), {"orvix"}, [](const std::string&) {}, error));
    EXPECT_TRUE(exists(path()));
}

TEST_F(InstanceHandoverTest, ASenderThatStallsHoldsUpTheNextOnlyForALimitedTime) {
    auto handover = listen();
    ASSERT_TRUE(handover);
    // Connected, and never writes or closes.
    const int stalled = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
    // Connecting succeeds without the other side reading anything, so the listener now has a
    // sender that stays silent.
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // This send has to outlast the time the listener allows the silent one, so it gets the long
    // limit.
    EXPECT_EQ(InstanceHandover::send(path(), "orvix://host/after-the-stall", kPatience), Result::delivered);
    ASSERT_TRUE(receive(1));
    ::close(stalled);

    // Ending while a sender stalls does not wait for it.
    const int another = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(another, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The silent connection is still open here and is closed only afterwards, so a reset that
    // waited for it would hang the test.
    handover.reset();
    EXPECT_FALSE(exists(path()));
    ::close(another);
}

}  // namespace
