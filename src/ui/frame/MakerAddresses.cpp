#include "ui/frame/MakerAddresses.h"

#include "core/ParamController.h"

namespace makerAddresses
{
namespace
{
juce::String read (ParamController& controller, const char* key, const char* fallback)
{
    juce::String value;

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

juce::String supportMail (ParamController& controller, const juce::String& productName)
{
    auto address = read (controller, "support_mail", "support@sarnivo.example");

    // The setting may be written as a link already.
    if (address.startsWithIgnoreCase ("mailto:"))
        address = address.substring (7).trimStart();

    // Blanks in the name are escaped as in the rest of the subject, so the link stays one word.
    return "mailto:" + address + "?subject=Technical%20support%20for%20" + juce::URL::addEscapeChars (productName, true);
}

juce::URL versionQuery (ParamController& controller, const juce::String& productName)
{
    // The server is a host name (and port), reached over HTTPS; a test or staging server may be
    // given with its own "http://" or "https://" in front.
    auto server = storeServer (controller);

    if (! server.startsWithIgnoreCase ("https://") && ! server.startsWithIgnoreCase ("http://"))
        server = "https://" + server;

    while (server.endsWithChar ('/'))
        server = server.dropLastCharacters (1);

    return juce::URL (server + "/api/version.php").withParameter ("p", productName);
}
} // namespace makerAddresses
