#pragma once

#include <juce_core/juce_core.h>

/** The user database (passwd) as the settings window needs it. Every function answers an empty
    string when the entry cannot be read. */
namespace userAccounts
{
/** The login name of the process's real user. */
juce::String loginName();

/** The user's full name: the first field of the account's comment (gecos) up to its first comma;
    the login name when that field is empty. */
juce::String fullName();

/** The full name from a comment field, or the login name when the field names nobody. */
juce::String fullNameFromComment (const char* comment, const juce::String& login);

/** The login name of the owner of a folder or file; empty as well for a link, whose owner is not
    what a change of ownership of the path would change. */
juce::String ownerLoginName (const juce::File& file);
} // namespace userAccounts
