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
    return juce::URL ("https://" + storeServer (controller) + "/api/version.php").withParameter ("p", productName);
}
} // namespace makerAddresses
