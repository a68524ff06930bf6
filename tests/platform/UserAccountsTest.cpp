/*
 * Checks how a person's full name is taken from an account's comment field and who is reported as
 * owner of a path. The first test needs no real account, while the second works on a real
 * temporary folder and a link to it.
 */
#include "platform/UserAccounts.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (UserAccounts, FullNameIsTheCommentUpToItsFirstComma)
{
    struct Case
    {
        const char* comment;
        const char* expected;
    };

    // In the last four cases nothing is left before the comma, so the login name passed in comes
    // back. "  ," shows that blanks alone do not count as a name.
    const Case cases[] = {
        { "Jane Doe,Room 4,555-1234,", "Jane Doe" },
        { "Jane Doe", "Jane Doe" },
        { "Zoë Ødegård", "Zoë Ødegård" },
        { ",Room 4", "jdoe" },
        { "", "jdoe" },
        { "  ,", "jdoe" },
        { nullptr, "jdoe" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (userAccounts::fullNameFromComment (c.comment, "jdoe"), juce::String::fromUTF8 (c.expected)) << (c.comment ? c.comment : "(none)");
}

TEST (UserAccounts, OwnerOfAFolderButNotOfALink)
{
    const auto folder = juce::File::createTempFile ("owner");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto link = folder.getSiblingFile (folder.getFileName() + "-link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));

    EXPECT_FALSE (userAccounts::loginName().isEmpty());
    EXPECT_EQ (userAccounts::ownerLoginName (folder), userAccounts::loginName());
    EXPECT_EQ (userAccounts::ownerLoginName (link), "");
    EXPECT_EQ (userAccounts::ownerLoginName (folder.getChildFile ("missing")), "");
    EXPECT_FALSE (userAccounts::fullName().isEmpty());

    // The link goes first, while its target still exists.
    link.deleteFile();
    folder.deleteRecursively();
}
