/*
 * Checks Server and the address rules it has in common with ServerEntry. A Server is built from a
 * URL or from separate name, address and security fields, and derives host, port and URL from
 * them. Changing the address or the security flag must discard whatever was derived or fetched for
 * the old one, namely the cached URL and the server information, so several tests read a value,
 * change a field and read again. The later tests follow a server through validation, copying and a
 * keyed archive, to show which fields survive each step.
 */
#include <gtest/gtest.h>

#include <set>

#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/Validation/NonEmptyTextValidation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/PropertyList.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

const std::string kEmpty = "Address field must not be empty.";
const std::string kProtocol =
    "The Address field should not specify the protocol. The Secure Connection setting determines the protocol.";
const std::string kPort = "The specified port in the Address field is invalid.\n\nExample: imaging.example.com:8080";
const std::string kServerError = "Server Error: Address";
// Marks a rule that passes. The tables below turn its emptiness into the expected boolean result,
// and an entry's error description is compared with it directly.
const std::string kPasses;

// The parse result is dereferenced unchecked, so only text that parses as a URL may be passed in.
net::URL urlOf(const std::string& text) { return *net::URL::parse(text); }

ServerInfo::Ref infoWithProtocol(int64_t major) {
    auto info = ServerInfo::create();
    info->setProtocolVersion(Version::create(major, 0, 0));
    return info;
}

TEST(Server, MadeFromAURLTakesHostPortAndSecurity) {
    struct Case {
        const char* url;
        const char* address;
        bool secure;
        std::uint64_t port;
        const char* baseURL;
    };
    const Case cases[] = {
        {"https://imaging.example.com:8443/zentile/app", "imaging.example.com:8443", true, 8443,
         "https://imaging.example.com:8443/"},
        {"http://imaging.example.com", "imaging.example.com", false, 80, "http://imaging.example.com/"},
        // A scheme names the same protocol in any letter case: "HTTPS" is never downgraded to plain "http".
        {"HTTPS://imaging.example.com", "imaging.example.com", true, 443, "https://imaging.example.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto server = Server::createWithURL(urlOf(c.url));
        EXPECT_EQ(server->name(), "imaging.example.com");
        EXPECT_EQ(server->address(), c.address);
        EXPECT_EQ(server->secureConnection(), c.secure);
        EXPECT_EQ(server->port(), c.port);
        EXPECT_EQ(server->scheme(), c.secure ? "https" : "http");
        // Has to be an ASSERT, because the next line dereferences the optional URL.
        ASSERT_TRUE(server->url());
        EXPECT_EQ(server->url()->absoluteString(), c.baseURL);
        EXPECT_FALSE(server->isDefaultServer());
        EXPECT_FALSE(server->demoUsername());
        EXPECT_FALSE(server->versionCompatibility()) << "no compatibility before the information is set";
    }

    auto server = Server::createWithURL(urlOf("http://imaging.example.com"));
    // Reading the URL before the change is what gives this check its meaning: it makes the server
    // build the http form first, which must not come back after the switch.
    ASSERT_TRUE(server->url());
    server->setSecureConnection(true);
    EXPECT_EQ(server->port(), 443u);
    EXPECT_EQ(server->url()->absoluteString(), "https://imaging.example.com/") << "the cached URL is dropped";
}

TEST(Server, HostAndPortComeFromTheAddress) {
    // The host ends at the first colon and the port is read after the last one, so "a:b:9" gives
    // "a" and 9. When no number can be read there, as in "imaging:letters" or "imaging:", the port
    // falls back to 443 for a secure server and 80 for a plain one.
    const std::tuple<const char*, bool, const char*, std::uint64_t> cases[] = {
        {"imaging", false, "imaging", 80},
        {"imaging", true, "imaging", 443},
        {"imaging:8080", false, "imaging", 8080},
        {"imaging:letters", true, "imaging", 443},
        {"imaging:", false, "imaging", 80},
        {"a:b:9", false, "a", 9},
    };
    for (const auto& [address, secure, host, port] : cases) {
        SCOPED_TRACE(address);
        auto server = Server::create();
        server->setSecureConnection(secure);
        server->setAddress(std::string(address));
        EXPECT_EQ(server->host(), host);
        EXPECT_EQ(server->port(), port);
    }
    auto unusable = Server::create();
    // The space keeps this address from forming a URL. Asking for the URL now lets the failure
    // happen once before the address changes.
    unusable->setAddress(std::string("my host"));
    EXPECT_FALSE(unusable->url());
    unusable->setAddress(std::string("my-host"));
    EXPECT_TRUE(unusable->url()) << "an address that did not parse is tried again once it changed";
}

// The same addresses through the server's rules and the configured entry's, which also require a URL.
TEST(Server, AddressRulesOfServersAndEntries) {
    // The last two fields hold the error text expected from Server::validateAddress and from
    // ServerEntry::isValidEntry for the same address.
    struct Case {
        std::optional<std::string> address;
        std::string server;
        std::string entry;
    };
    // Ports 1 to 65535 are the usable range, so 65535 passes while 0 and 70000 do not. The two
    // columns differ where no URL can be formed: "my host" has neither protocol nor port and
    // satisfies the server's rule, but the entry refuses it, and for ":70000" the entry reports
    // the missing URL rather than the port.
    const Case cases[] = {
        {"imaging.example.com", kPasses, kPasses},
        {"imaging.example.com:8080", kPasses, kPasses},
        {"imaging.example.com:65535", kPasses, kPasses},
        {"  imaging.example.com:8080\t", kPasses, kPasses},
        {"imaging.example.com:0", kPort, kPort},
        {"imaging.example.com:", kPort, kPort},
        {"imaging.example.com:-1", kPort, kServerError},
        {"imaging.example.com:70000", kPort, kServerError},
        {"imaging.example.com:8080abc", kPort, kServerError},
        {"imaging.example.com:80:90", kPort, kServerError},
        {"[::1]:8080", kPort, kPort},
        {"https://imaging.example.com", kProtocol, kProtocol},
        {"my host", kPasses, kServerError},
        {" \t ", kEmpty, kEmpty},
        {"", kEmpty, kEmpty},
        {std::nullopt, kEmpty, kEmpty},
    };
    orvixtest::ScopedAppBundle bundle;
    auto server = Server::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.value_or("(none)"));
        // An unset address becomes a null value, which the rule must treat like blank text and not
        // as a type error.
        base::Value value = c.address ? base::Value(*c.address) : base::Value();
        base::Error error;
        EXPECT_EQ(server->validateAddress(&value, &error), c.server.empty());
        if (!c.server.empty()) {
            EXPECT_EQ(error.localizedDescription, c.server);
            EXPECT_EQ(error.domain, TOVKeyValueCodingErrorDomain);
            EXPECT_EQ(error.code, 0);
        }

        auto entry = ServerEntry::create();
        // The name is filled in so that the address alone decides whether the entry is valid.
        entry->setServerName(std::string("Imaging"));
        entry->setServerAddress(c.address);
        // The server's rule may have written to the same error object. The entry's text is
        // compared for passing cases too, so a leftover message would fail them.
        error = {};
        EXPECT_EQ(entry->isValidEntry(&error), c.entry.empty());
        EXPECT_EQ(error.localizedDescription, c.entry);
        EXPECT_EQ(entry->serverAddress(), c.address) << "an entry keeps its address as it was set";
    }

    // The value is passed by pointer because the rule replaces it in place. Leaving out the error
    // object is allowed, as the second argument shows.
    base::Value padded("  imaging.example.com:8080\t");
    EXPECT_TRUE(server->validateAddress(&padded, nullptr));
    EXPECT_EQ(padded, base::Value("imaging.example.com:8080")) << "the server's rule hands back the trimmed text";
}

TEST(Server, ValidationStoresTrimmedFieldsOnlyWhenBothPass) {
    orvixtest::ScopedAppBundle bundle;
    auto server = Server::create();
    // Both fields are bad at this point, a blank name and an address with a protocol, so the
    // message that comes back reveals the order of the checks.
    server->setName(std::string("  "));
    server->setAddress(std::string(" https://imaging "));
    base::Error error;
    EXPECT_FALSE(server->validateError(&error));
    EXPECT_EQ(error.localizedDescription, "Name field must not be empty.") << "the name is checked first";
    server->setName(std::string(" Imaging "));
    EXPECT_FALSE(server->validateError(&error));
    EXPECT_EQ(error.localizedDescription, kProtocol);
    EXPECT_EQ(server->name(), " Imaging ") << "nothing is stored when a rule fails";

    server->setAddress(std::string(" imaging:8080 "));
    // Must come after setAddress, which itself drops the information. Validation then replaces "
    // imaging:8080 " with the trimmed text, and that counts as another address change.
    server->setServerInfo(infoWithProtocol(3));
    EXPECT_TRUE(server->validateError(&error));
    EXPECT_EQ(server->name(), "Imaging");
    EXPECT_EQ(server->address(), "imaging:8080");
    EXPECT_FALSE(server->serverInfo()) << "storing the address drops the information";
}

TEST(Server, InformationFollowsTheAddressAndTravelsWithCopies) {
    auto server = Server::createWithURL(urlOf("https://imaging.example.com"));
    auto info = infoWithProtocol(3);
    server->setServerInfo(info);
    ASSERT_TRUE(server->versionCompatibility());
    EXPECT_EQ(server->versionCompatibility()->serverInfo(), info);
    EXPECT_TRUE(server->versionCompatibility()->serverSupportsImageStacks());

    server->setDemoUsername(std::string("demo"));
    server->setDemoPassword(std::string("secret"));
    server->setInteractiveQuality(40);
    auto copy = server->copy();
    EXPECT_NE(copy, server);
    // The copy carries the same information object, but builds its own compatibility object around
    // it.
    EXPECT_EQ(copy->serverInfo(), info);
    ASSERT_TRUE(copy->versionCompatibility());
    EXPECT_NE(copy->versionCompatibility(), server->versionCompatibility()) << "the copy judges on its own";
    EXPECT_TRUE(copy->versionCompatibility()->serverSupportsImageStacks());
    EXPECT_EQ(copy->demoPassword(), "secret");
    EXPECT_EQ(copy->interactiveQuality(), 40);
    EXPECT_TRUE(copy->isEqualToServer(server.get()));

    // The unary plus turns each lambda into a plain function pointer. Without it the two lambdas
    // would have different types and could not share one braced list.
    for (auto change : {+[](Server& s) { s.setAddress(std::string("other.example.com")); },
                        +[](Server& s) { s.setSecureConnection(false); }}) {
        auto changed = server->copy();
        change(*changed);
        EXPECT_FALSE(changed->serverInfo());
        // After a change the compatibility object is still there but holds no information, unlike
        // on a new server, where there is no such object at all. Code that needs the server's
        // version has to allow for both.
        ASSERT_TRUE(changed->versionCompatibility());
        EXPECT_FALSE(changed->versionCompatibility()->serverInfo());
        EXPECT_FALSE(changed->isEqualToServer(server.get()));
    }
    EXPECT_FALSE(server->isEqualToServer(nullptr));
}

TEST(Server, ArchivesSixFieldsUnderItsOwnClassName) {
    auto server = Server::createWithURL(urlOf("https://imaging.example.com:8443"));
    server->setIsDefaultServer(true);
    server->setInteractiveQuality(-3);
    server->setFullQuality(95);
    server->setDemoUsername(std::string("demo"));
    server->setDemoPassword(std::string("secret"));
    server->setServerInfo(infoWithProtocol(4));

    base::Error error;
    // The server is wrapped in an array, so it is archived as a nested object and read back below
    // as element 0.
    auto data = base::KeyedArchiver::archivedDataWithRootObject(base::Array{server}, &error);
    ASSERT_TRUE(data) << error.localizedDescription;
    EXPECT_EQ(data->view().find("secret"), std::string_view::npos) << "credentials never reach the archive";

    // A keyed archive is a property list whose "$objects" array holds the archived objects, which
    // refer to one another by index.
    auto archive = *base::PropertyList::read(*data)->dictionary();
    const base::Array& objects = *archive["$objects"].array();
    const base::Dictionary* archived = nullptr;
    // The server's record is recognised by its "address" key, since its position in the array is
    // not fixed.
    for (const auto& object : objects)
        if (object.dictionary() && object.dictionary()->contains("address")) archived = object.dictionary();
    ASSERT_TRUE(archived);
    std::set<std::string> keys;
    for (const auto& [key, value] : *archived) keys.insert(key);
    // The whole key set is compared, so a field that is added to the archive fails here just as a
    // missing one does. "$class" belongs to the archiver and the other six are the server's own.
    EXPECT_EQ(keys, (std::set<std::string>{"$class", "name", "address", "secureConnection", "isDefaultServer",
                                           "interactiveQuality", "fullQuality"}));
    // "$class" holds an index into "$objects", and the record found there carries the class name,
    // without the C++ namespace.
    EXPECT_EQ(objects[*base::PropertyList::uidIndex((*archived)["$class"])].dictionary()->find("$classname")->textValue(),
              "Server");

    auto decoded = base::KeyedUnarchiver::unarchiveObjectWithData(*data, &error);
    ASSERT_TRUE(decoded) << error.localizedDescription;
    auto read = (*decoded->array())[0].objectAs<Server>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), "imaging.example.com");
    EXPECT_EQ(read->address(), "imaging.example.com:8443");
    EXPECT_TRUE(read->secureConnection());
    EXPECT_TRUE(read->isDefaultServer());
    // A negative quality comes back as it was set; neither writing nor reading clamps it.
    EXPECT_EQ(read->interactiveQuality(), -3);
    EXPECT_EQ(read->fullQuality(), 95);
    EXPECT_FALSE(read->demoUsername());
    EXPECT_FALSE(read->demoPassword());
    // The information is not archived, so a decoded server starts without it and therefore without
    // a compatibility object, as a new one does.
    EXPECT_FALSE(read->serverInfo());
    EXPECT_FALSE(read->versionCompatibility());
}

}  // namespace
