/*
 * Checks how the installer reads Mail's accounts from the local store's account map and matches an
 * email address to one of them. mailAccounts() groups account keys under each address and returns
 * the addresses in sorted order. accountMatch() prefers an exact address and otherwise matches
 * after lowercasing and dropping a plus tag. The second test walks through no store, no map, a
 * malformed map and an unreadable store, showing which answers mean "unknown" and which mean "no
 * access".
 */
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/InstallerHarness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

using namespace testing; // the installer harness and the store builder

TEST(SignatureAccounts, MatchesAnAddressToAnAccount) {
    InstallerHarness h;
    h.mail.store(StoreKind::local, 10)
        .accountsMap({MailStore::imapAccount("ACCT-1", "jane@example.com"),
                      MailStore::imapAccount("ACCT-2", "jane@example.com"),
                      MailStore::imapAccount("ACCT-3", "bob+lists@example.org"),
                      MailStore::imapAccount("ACCT-4", "ann+x@example.net"),
                      MailStore::imapAccount("ACCT-5", "ann@example.net")});
    // ACCT-1 and ACCT-2 share one address, so they come back as one MailAccount holding both keys;
    // "ann+x" sorts before "ann@" because '+' is below '@'.
    EXPECT_EQ(h.installer.mailAccounts(),
              (std::vector<MailAccount>{{"ann+x@example.net", {"ACCT-4"}},
                                        {"ann@example.net", {"ACCT-5"}},
                                        {"bob+lists@example.org", {"ACCT-3"}},
                                        {"jane@example.com", {"ACCT-1", "ACCT-2"}}}));
    struct Case {
        const char* email;
        AccountAssignment expected;
    };
    const Case cases[] = {
        {"jane@example.com", AccountAssignment::assigned("jane@example.com")},
        {"Jane+Work@Example.COM", AccountAssignment::assigned("jane@example.com")},
        {"bob@example.org", AccountAssignment::assigned("bob+lists@example.org")},
        {"ann@example.net",
         AccountAssignment::assigned("ann@example.net")}, // exact beats an earlier normalized
        {"janedoe@example.com", AccountAssignment::notFound()},
        {"", AccountAssignment::notFound()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.installer.accountMatch(c.email), c.expected) << c.email;
}

TEST(SignatureAccounts, WhatCanBeKnownWithoutAMapOrAStore) {
    InstallerHarness h;
    EXPECT_EQ(h.installer.mailAccounts(), std::nullopt) << "no local store: accounts unknown";
    EXPECT_TRUE(h.installer.hasFullDiskAccess()) << "a missing store counts as access";

    // Once the local store exists, mailAccounts() answers an empty list rather than nullopt,
    // whether the map is absent or does not parse.
    MailStore local = h.mail.store(StoreKind::local, 10);
    EXPECT_EQ(h.installer.mailAccounts(), std::vector<MailAccount>{}) << "no map";
    local.write("AccountsMap.plist", "<plist");
    EXPECT_EQ(h.installer.mailAccounts(), std::vector<MailAccount>{}) << "malformed map";
    EXPECT_EQ(h.installer.accountMatch("jane@example.com"), AccountAssignment::notFound());

    // With a valid map in place, the root is then made unreadable. The unprivileged checks that
    // follow must see no access, no accounts and a noAccess match, rather than the answers for an
    // absent store.
    local.accountsMap({MailStore::imapAccount("ACCT-1", "jane@example.com")});
    ::chmod(h.mail.root(StoreKind::local).c_str(), 0);
    const std::string result = testing::runUnprivileged([&] {
        return std::string(h.installer.hasFullDiskAccess() ? "access" : "no access") + ", " +
               (h.installer.mailAccounts() ? "accounts" : "no accounts") + ", " +
               ::testing::PrintToString(h.installer.accountMatch("jane@example.com"));
    });
    ::chmod(h.mail.root(StoreKind::local).c_str(), 0755);
    // PrintToString puts the assignment into the same string as the other two results, so one
    // comparison covers all three.
    EXPECT_EQ(result, "no access, no accounts, " + ::testing::PrintToString(AccountAssignment::noAccess()));
}

} // namespace
} // namespace corvanelle
