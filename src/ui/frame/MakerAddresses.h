#pragma once

#include <juce_core/juce_core.h>

class ParamController;

/** The maker's addresses, kept in the product settings (section "addresses") so that they can be
    pointed elsewhere without a new build; the defaults lie under a reserved example domain. */
namespace makerAddresses
{
/** Host name (and optional port) of the store server that answers the version query; it may carry
    its own "https://" in front, or "http://" for a loopback address. */
juce::String storeServer (ParamController& controller);

/** The product's web page. */
juce::String productPage (ParamController& controller);

/** The product's documentation page on the maker's documentation site. */
juce::String userManual (ParamController& controller);

/** The product's video tutorial. */
juce::String videoTutorial (ParamController& controller);

/** The maker's bug-report page. */
juce::String bugReport (ParamController& controller);

/** The maker's pages on Facebook and Twitter. */
juce::String facebookPage (ParamController& controller);
juce::String twitterPage (ParamController& controller);

/** A new mail to the maker's support address, its subject "Technical support for " + the
    product's name. */
juce::String supportMail (ParamController& controller, const juce::String& productName);

/** The store server setting as the base of its queries: HTTPS, unless it names a loopback host
    ("localhost", "[::1]", 127.x.y.z, with an optional port) with its own "http://"; any other
    "http://" address is reached over HTTPS. No "/" at its end. */
juce::String storeServerBase (const juce::String& setting);

/** The address of the version query for a product name. */
juce::URL versionQuery (ParamController& controller, const juce::String& productName);
} // namespace makerAddresses
