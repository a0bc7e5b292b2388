// The links made from share addresses: the simplified form for servers of protocol 3.0 and newer and the legacy
// form for older ones, with the address's own parameters kept and nothing in them able to add or split one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Orvix/Sharing/CollaborationShareLink.h"

using namespace orvix;

namespace {

struct LinkCase {
    const char* address;
    std::optional<std::string> simplified;
    std::optional<std::string> legacy;
};

TEST(CollaborationShareLinkTest, ShareAddressesToLinks) {
    const LinkCase cases[] = {
        {"http://127.0.0.1:8080/zentile/share/0f8fad5b-d9cb",
         "http://127.0.0.1:8080/launch?action=joincollaboration&CollaborationToken=0f8fad5b-d9cb&share_password=",
         "http://127.0.0.1:8080/zentile/orvix/share/0f8fad5b-d9cb?share_password="},
        // A token followed by a query pair: the pair stays, only the token is the token.
        {"https://viewer.example.org/zentile/share/T1?region=eu",
         "https://viewer.example.org/launch?region=eu&action=joincollaboration&CollaborationToken=T1&share_password=",
         "https://viewer.example.org/zentile/orvix/share/T1?region=eu&share_password="},
        // A server under a path of its own keeps it; only "/zentile" goes from the simplified link.
        {"http://host:81/pacs/zentile/share/T2",
         "http://host:81/pacs/launch?action=joincollaboration&CollaborationToken=T2&share_password=",
         "http://host:81/pacs/zentile/orvix/share/T2?share_password="},
        // A value that holds "&", "=" and "+" stays one value.
        {"http://h/zentile/share/T3?x=a%26b%3Dc%2Bd",
         "http://h/launch?x=a%26b%3Dc%2Bd&action=joincollaboration&CollaborationToken=T3&share_password=",
         "http://h/zentile/orvix/share/T3?x=a%26b%3Dc%2Bd&share_password="},
        // The address cannot fill the fixed parameters in: theirs are replaced.
        {"http://h/zentile/share/T4?share_password=guess&CollaborationToken=other",
         "http://h/launch?share_password=&CollaborationToken=T4&action=joincollaboration",
         "http://h/zentile/orvix/share/T4?share_password=&CollaborationToken=other"},
        // No "/share/": no link.
        {"http://h/zentile/collaboration/T5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(collaborationLinkFromShareAddress(c.address, true), c.simplified);
        EXPECT_EQ(collaborationLinkFromShareAddress(c.address, false), c.legacy);
    }
}

}  // namespace
