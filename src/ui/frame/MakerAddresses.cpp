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
