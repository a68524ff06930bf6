/*
 * Supplies the web and mail addresses the program uses, each looked up in the "addresses" settings
 * with a built-in value as fallback. Nothing is cached here, so each call asks the controller
 * again. The store server alone is normalised further, to a base with a scheme and no trailing
 * slash, before the version query is built on it.
 */
#include "ui/frame/MakerAddresses.h"

#include "core/ParamController.h"

namespace makerAddresses
{
namespace
{
juce::String read (ParamController& controller, const char* key, const char* fallback)
{
    juce::String value;

    // A setting that holds only blanks counts as not set, and surrounding blanks never reach the
    // caller.
    if (controller.getSetting ("addresses", key, {}, value) && value.trim().isNotEmpty())
        return value.trim();

    return fallback;
}
} // namespace

juce::String storeServer (ParamController& controller)
{
    return read (controller, "store_server", "store.sarnivo.example");
}

juce::String productPage (ParamController& controller)
{
    return read (controller, "product_page", "https://www.sarnivo.example/products/ferrowin");
}

juce::String userManual (ParamController& controller)
{
    return read (controller, "user_manual", "https://docs.sarnivo.example/ferrowin");
}

juce::String videoTutorial (ParamController& controller)
{
    return read (controller, "video_tutorial", "https://www.youtube.example/watch?v=ferrowin");
}

juce::String bugReport (ParamController& controller)
{
    return read (controller, "bug_report", "https://www.sarnivo.example/support/bug-report");
}

juce::String facebookPage (ParamController& controller)
{
    return read (controller, "facebook_page", "https://www.facebook.example/sarnivo");
}

juce::String twitterPage (ParamController& controller)
{
    return read (controller, "twitter_page", "https://twitter.example/sarnivo");
}

// Accepts a plain address or a ready link and returns exactly one prefix either way. A product
// called "A B" ends the subject with "for%20A%20B".
juce::String supportMail (ParamController& controller, const juce::String& productName)
{
    auto address = read (controller, "support_mail", "support@sarnivo.example");

    // The setting may be written as a link already.
    if (address.startsWithIgnoreCase ("mailto:"))
        address = address.substring (7).trimStart();

    // Blanks in the name are escaped as in the rest of the subject, so the link stays one word.
    return "mailto:" + address + "?subject=Technical%20support%20for%20" + juce::URL::addEscapeChars (productName, true);
}

namespace
{
// The length limit is tested before the conversion: five digits reach 99999 at most, so
// getIntValue cannot overflow.
bool isDecimal (const juce::String& text, int maxValue)
{
    return text.isNotEmpty() && text.length() <= 5 && text.containsOnly ("0123456789") && text.getIntValue() <= maxValue;
}

/** True only for exactly a loopback host with an optional port: "localhost", "[::1]" or
    127.x.y.z. Anything more (user names, other characters) is not loopback. */
bool isLoopbackAuthority (const juce::String& authority)
{
    auto host = authority;
    juce::String port;

    // Brackets are handled first because the colons inside them do not start a port. The port
    // keeps its leading colon, so a lone ":" or stray text after "]" is rejected below.
    if (authority.startsWithChar ('['))
    {
        host = authority.upToFirstOccurrenceOf ("]", true, false);
        port = authority.fromFirstOccurrenceOf ("]", false, false);
    }
    else if (authority.containsChar (':'))
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", true, false);
    }

    if (port.isNotEmpty() && ! (port.startsWithChar (':') && isDecimal (port.substring (1), 65535)))
        return false;

    if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", {});

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    // Empty parts, as from two dots in a row, fail here because isDecimal requires at least one
    // digit.
    for (const auto& part : parts)
        if (! isDecimal (part, 255))
            return false;

    return true;
}
} // namespace

juce::String storeServerBase (const juce::String& setting)
{
    auto server = setting.trim();

    if (server.startsWithIgnoreCase ("http://"))
    {
        // Plain HTTP only to this machine (a test server); anywhere else the same host over HTTPS.
        const auto rest = server.substring (7);

        if (! isLoopbackAuthority (rest.upToFirstOccurrenceOf ("/", false, false)))
            server = "https://" + rest;
    }
    else if (! server.startsWithIgnoreCase ("https://"))
    {
        server = "https://" + server;
    }

    // The path appended in versionQuery starts with a slash, so leaving one here would double it.
    while (server.endsWithChar ('/'))
        server = server.dropLastCharacters (1);

    return server;
}

juce::URL versionQuery (ParamController& controller, const juce::String& productName)
{
    return juce::URL (storeServerBase (storeServer (controller)) + "/api/version.php").withParameter ("p", productName);
}
} // namespace makerAddresses
