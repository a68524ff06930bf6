#pragma once

#include "ScopedConfigFolder.h"
#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"

#include <gtest/gtest.h>

/** A product controller on a fresh, empty config folder, with a clock the test moves. */
class PresetControllerFixture : public ::testing::Test
{
protected:
    PresetControllerFixture()
    {
        releaseProductSettingsDocument();
        controller->setMillisecondClock ([this] { return clockMs; });
    }

    ~PresetControllerFixture() override { releaseProductSettingsDocument(); }

    /** Another instance of the product in the same process (same folder, same document). */
    std::unique_ptr<ParamController> makeController() const
    {
        return std::make_unique<ParamController> (createParameters(), "Ferrowin.conf");
    }

    Parameter& p (int i) { return manager().getParameter (i); }
    ParamManager& manager() { return controller->getParamManager(); }
    double value (int i) { return p (i).getValue(); }

    /** One edit from the editor, two seconds after the previous one (its own undo step). */
    void edit (int i, double plain)
    {
        clockMs += 2000;
        controller->setNormalisedValue (i, p (i).convertToNormalised (plain));
    }

    int undoable() const { return controller->getUndoHistory().getUndoableCount(); }
    int current() { return manager().currentSlot; }

    juce::File settingsFile() const { return config.getMakerFolder().getChildFile ("Ferrowin.conf"); }
    std::unique_ptr<juce::XmlElement> readBack() const { return SafeXml::parseFile (settingsFile()); }

    /** The "preset" entries of the file, in file order. */
    std::vector<juce::XmlElement*> entries (const juce::XmlElement& root) const
    {
        std::vector<juce::XmlElement*> result;

        if (auto* presets = root.getChildByName ("presets"))
            for (auto* child : presets->getChildIterator())
                result.push_back (child);

        return result;
    }

    void writeSettingsFile (const juce::String& text) const
    {
        config.getMakerFolder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    /** A settings file holding live user entries with these preset numbers. */
    void writeEntries (std::initializer_list<int> numbers, const juce::String& extraAttributes = {}) const
    {
        juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sarnivo><presets>";

        for (int n : numbers)
            text << "<preset _No_=\"" << n << "\" _Name_=\"Stored " << n << "\" " << extraAttributes << "/>";

        writeSettingsFile (text + "</presets></Sarnivo>");
    }

    ScopedConfigFolder config;
    uint32_t clockMs = 100000;
    std::unique_ptr<ParamController> controller = makeController();
};
