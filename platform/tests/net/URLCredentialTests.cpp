/*
 * Checks that a credential's description contains the user name but not the password, and that
 * isEqual goes by content: separately made objects with equal user, password and persistence
 * match, while a different password or persistence alone makes them unequal.
 */
#include <gtest/gtest.h>

#include "platform/net/URLCredential.h"

using namespace net;

TEST(URLCredential, ComparesWholeAndNeverShowsItsPassword) {
    auto credential = URLCredential::credentialWithUser("anna", "s3cret&=", URLCredentialPersistence::ForSession);
    EXPECT_EQ(credential->description().find("s3cret"), std::string::npos);
    EXPECT_NE(credential->description().find("anna"), std::string::npos);
    EXPECT_TRUE(credential->isEqual(
        URLCredential::credentialWithUser("anna", "s3cret&=", URLCredentialPersistence::ForSession).get()));
    EXPECT_FALSE(credential->isEqual(
        URLCredential::credentialWithUser("anna", "other", URLCredentialPersistence::ForSession).get()));
    EXPECT_FALSE(credential->isEqual(
        URLCredential::credentialWithUser("anna", "s3cret&=", URLCredentialPersistence::Permanent).get()));
}
