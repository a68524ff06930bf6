/*
 * Checks the state block a host saves and restores, and the presets it sees as programs. The
 * round-trip tests edit one processor, take its block with stateOf, restore that into a second one
 * and compare the texts of the parameters. Blocks that the processor would not write itself, such
 * as ones with a wrong length or foreign attributes, are built by makeBlock. The state carries
 * values as text, so later tests push in values lying between two steps and require the parameter,
 * the knob and the host to show the same text before and after. The last tests select, refuse and
 * rename programs.
 */
#include "FreshSettingsTest.h"
#include "analysis/Deresonate.h"
#include "analysis/OperationTestCurves.h"
#include "TestProcessor.h"
#include "core/PluginFactory.h"
#include "core/PreviewSession.h"
#include "core/ProductSettings.h"
#include "core/SafeXml.h"
#include "core/SarnivoAudioProcessorParameter.h"
#include "support/HostStateBlock.h"
#include "support/ProductHostView.h"
#include "support/StateFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using namespace ProductParams;

/** A block as the framework's wrapping makes it, with the stored length given or else right. */
juce::MemoryBlock makeBlock (const juce::String& text, std::optional<int32_t> storedLength = {})
{
    // The layout is four magic bytes, a little-endian length, the UTF-8 text and one zero byte, so
    // a block is 9 bytes longer than its text. The length counts the text without the zero. A
    // length passed in is written as it is, even if it contradicts the text.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (storedLength.value_or ((int32_t) text.getNumBytesAsUTF8()));
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

using testenv::restore;

class HostStateTest : public FreshSettingsTest
{
protected:
    static ParamManager& manager (SarnivoAudioProcessor& processor) { return processor.paramController.getParamManager(); }

    static juce::StringArray texts (SarnivoAudioProcessor& processor)
    {
        juce::StringArray result;
        for (int i = 0; i < parameterCount; ++i)
            result.add (manager (processor).getParameter (i).getText());
        return result;
    }

    static void setText (SarnivoAudioProcessor& processor, int index, const juce::String& text)
    {
        // Parameters are changed here directly, past the controller's own methods, so its lock has
        // to be held. A failed ASSERT leaves only this helper: the calling test goes on.
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        ASSERT_TRUE (manager (processor).getParameter (index).setValueFromText (text)) << text;
    }

    /** The texts of "Default", as a fresh instance has them. */
    juce::StringArray defaultTexts()
    {
        TestProcessor fresh;
        return texts (fresh);
    }
};

//==============================================================================
TEST_F (HostStateTest, AFreshInstancesStateBlockIsExact)
{
    auto processor = createFerrowinProcessor();
    juce::MemoryBlock block ("previous contents", 17);
    processor->getStateInformation (block);

    // The 9 bytes around the text are taken off below, and for a shorter block that unsigned
    // subtraction would wrap to a huge length.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    const std::string text (bytes + 8, block.getSize() - 9);

    // The seed is drawn at random: whatever was drawn, the rest is fixed.
    const auto seed = productHostView::seedInStateText (text);
    // A negative seed stops the test here, since the expected text is built from this number.
    ASSERT_GE (seed, 0) << text;
    const auto expected = productHostView::freshStateText (seed);
    ASSERT_EQ (block.getSize(), expected.size() + 9) << "replaced, not appended to";

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) expected.size());
    EXPECT_EQ (text, expected);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST_F (HostStateTest, SaveAndRestoreCarryEveryParameterText)
{
    TestProcessor edited;

    // Every parameter away from "Default": discrete ones to their highest value, continuous ones
    // to a third of their range.
    for (int i = 0; i < parameterCount; ++i)
    {
        auto& parameter = manager (edited).getParameter (i);
        const auto value = parameter.getNumSteps() != 0 ? (double) parameter.getMaximumInt()
                                                          : parameter.convertFromNormalised (0.3f);
        // The value goes through the parameter's own text first, so what is set is something the
        // parameter can show and the comparison is not blurred by rounding.
        setText (edited, i, parameter.valueToText (value));
    }

    const auto saved = stateOf (edited);
    TestProcessor restored;
    restore (restored, saved);

    EXPECT_EQ (texts (restored), texts (edited));
    // Comparing whole blocks also covers the attributes that are not parameters, which texts does
    // not see.
    EXPECT_EQ (stateOf (restored), saved);
}

TEST_F (HostStateTest, AnUnreadableBlockResetsToDefaultAndChangesNothingElse)
{
    const auto fresh = stateOf (*createFerrowinProcessor());
    // The element is valid and would set the gain to 5.0, so a block accepted by mistake shows up
    // in the texts.
    const juce::String element = "<Ferrowin lowBandGainParam=\"5.0\"/>";
    juce::String huge = "<Ferrowin lowBandGainParam=\"5.0\" padding=\"";
    // The padding alone is 1 MiB, so the markup around it takes the text over that size.
    huge << juce::String::repeatedString ("x", 1024 * 1024) << "\"/>";

    juce::MemoryBlock wrongMagic = makeBlock (element);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock notUtf8 = makeBlock ("<Ferrowin lowBandGainParam=\"5.0\"/>");
    // Byte 20 is offset 12 of the text, the "w" in lowBandGainParam. The value 0xff never occurs
    // in UTF-8.
    static_cast<unsigned char*> (notUtf8.getData())[20] = 0xff;

    // Each block is unreadable for one reason of its own. The one of 8 bytes is a good block cut
    // off right after its magic and length, with no text left.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> blocks {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (fresh.getData(), 8) },
        { "another magic", wrongMagic },
        { "length 0", makeBlock (element, 0) },
        { "negative length", makeBlock (element, std::numeric_limits<int32_t>::min()) },
        { "document type", makeBlock ("<!DOCTYPE x [<!ENTITY e \"5.0\">]><Ferrowin lowBandGainParam=\"&e;\"/>") },
        { "over 1 MiB", makeBlock (huge) },
        { "another element", makeBlock ("<Other lowBandGainParam=\"5.0\"/>") },
        { "not UTF-8", notUtf8 },
        { "not XML", makeBlock ("<Ferrowin lowBandGainParam 5.0/>") },
    };

    const auto defaults = defaultTexts();

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        TestProcessor processor;
        auto& controller = processor.paramController;
        // Program, side, a parameter and the seed are all moved first, so that both the reset and
        // what it spares can be seen.
        controller.selectPreset (5);
        controller.selectB();
        setText (processor, outGainParam, "3.0");
        processor.extraStateElement.setAttribute ("seed", 77);
        // Taken after the edits and just before the restore, so any difference later is the
        // restore's doing.
        const auto undoText = controller.getUndoText();
        const auto settings = config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString();

        restore (processor, block);

        EXPECT_EQ (texts (processor), defaults);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (manager (processor).linked);
        EXPECT_FALSE (manager (processor).bActive);
        EXPECT_EQ (processor.extraStateElement.getIntAttribute ("seed"), 77) << "kept";
        EXPECT_EQ (controller.getUndoText(), undoText) << "no undo step";
        EXPECT_EQ (config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString(), settings);

        // Parameters that already had their default must be marked as well, so the engine is
        // handed the complete set and not only the differences.
        for (int i = 0; i < parameterCount; ++i)
            EXPECT_TRUE (manager (processor).getParameter (i).hasChanged (Parameter::engineChange)) << "forced: " << i;
    }
}

TEST_F (HostStateTest, ParametersTheStateDoesNotNameTakeTheirDefaultValues)
{
    TestProcessor processor;
    setText (processor, outGainParam, "3.0");
    setText (processor, modeParam, "Left");

    // Neither of the two edited parameters is named here. A restore that only applied what it
    // found would leave them at "3.0" and "Left".
    restore (processor, makeBlock ("<?xml version=\"1.0\"?> <ferrowin lowBandGainParam=\"-4.5\"/>"));

    auto expected = defaultTexts();
    expected.set (lowBandGainParam, "-4.5");
    EXPECT_EQ (texts (processor), expected) << "the tag is compared ignoring case";
}

TEST_F (HostStateTest, AStoredLengthBeyondTheBlockIsCutToTheBytesPresent)
{
    TestProcessor edited;
    setText (edited, highBandGainParam, "7.5");
    auto block = stateOf (edited);
    // The second 32-bit word is the stored length, kept little-endian on any machine. The value is
    // the largest positive int32_t, so adding even a small offset to it in 32 bits would overflow.
    static_cast<uint32_t*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x7fffffff);

    TestProcessor restored;
    restore (restored, block);
    EXPECT_EQ (manager (restored).getParameter (highBandGainParam).getText(), "7.5");
}

TEST_F (HostStateTest, ExtraAttributesTravelThroughTheExtraStateElement)
{
    TestProcessor processor;
    // One attribute of each kind: a parameter, a custom-model key, which goes to the manager's
    // custom settings, and an unknown one, which goes to extraStateElement.
    restore (processor, makeBlock ("<Ferrowin lowBandGainParam=\"1.0\" CUSTOM_MODEL_American_NAME=\"Mine\" seed=\"1234\"/>"));

    EXPECT_EQ (processor.extraStateElement.getNumAttributes(), 1) << "neither parameters nor custom-model keys";
    EXPECT_EQ (processor.extraStateElement.getStringAttribute ("seed"), "1234");
    EXPECT_EQ (manager (processor).getCustomSetting ("CUSTOM_MODEL_American_NAME"), "Mine");

    const auto block = stateOf (processor);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    // Fixes the order of writing: the parameters, then the custom-model settings, then the extras.
    EXPECT_TRUE (text.endsWith ("showFFTAnalyzerParam=\"Off\" CUSTOM_MODEL_American_NAME=\"Mine\" seed=\"1234\"/>")) << text;
}

TEST_F (HostStateTest, OfVeryManyUnknownAttributesTheFirstAreKeptAndEveryValueApplies)
{
    // Unknown attributes before and after the parameters, one name twice.
    constexpr int unknownCount = SarnivoAudioProcessor::maxExtraStateAttributes + 500;
    juce::MemoryOutputStream text;
    text << "<Ferrowin seed=\"42\" seed=\"43\"";

    // Counting starts at 1 because the seed is the first unknown attribute. Together they make
    // unknownCount different names, 500 more than are kept.
    for (int n = 1; n < unknownCount; ++n)
    {
        text << " u" << n << "=\"" << n << "\"";

        if (n == unknownCount / 2)
            text << " lowBandGainParam=\"-4.5\" CUSTOM_MODEL_American_NAME=\"Mine\"";
    }

    // This parameter comes after all the unknown attributes, so a reader that stopped at the limit
    // would miss it.
    text << " highBandGainParam=\"2.5\"/>";

    TestProcessor processor;
    restore (processor, makeBlock (text.toString()));

    auto expected = defaultTexts();
    expected.set (lowBandGainParam, "-4.5");
    expected.set (highBandGainParam, "2.5");
    EXPECT_EQ (texts (processor), expected);
    EXPECT_EQ (manager (processor).getCustomSetting ("CUSTOM_MODEL_American_NAME"), "Mine");

    const auto& extras = processor.extraStateElement;
    ASSERT_EQ (extras.getNumAttributes(), SarnivoAudioProcessor::maxExtraStateAttributes);
    EXPECT_EQ (extras.getStringAttribute ("seed"), "42") << "the first of two";
    EXPECT_EQ (extras.getAttributeName (1), "u1");
    // The seed takes one of the kept places, so the last name kept is one less than the limit:
    // with a limit of 10 it would be "u9".
    EXPECT_EQ (extras.getAttributeName (extras.getNumAttributes() - 1),
               "u" + juce::String (SarnivoAudioProcessor::maxExtraStateAttributes - 1));

    // Saved again as they were kept.
    const auto saved = stateOf (processor);
    TestProcessor restored;
    restore (restored, saved);
    EXPECT_EQ (texts (restored), expected);
    // With false the order of the attributes counts too, so the extras have to come back in the
    // sequence they were kept in.
    EXPECT_TRUE (restored.extraStateElement.isEquivalentTo (&extras, false));
}

TEST_F (HostStateTest, AStateSavedAfterAnyReadableRestoreRestoresWhole)
{
    // Texts the reader takes whole, which written again would grow past it: a value the writer
    // escapes to four bytes a character, and unknown attributes up to the reader's limit.
    juce::String escaped ("<Ferrowin lowBandGainParam=\"-4.5\" CUSTOM_MODEL_American_NAME=\"");
    // As read, this is about 300,000 bytes. Written with "&gt;" for each character, it would be
    // 1,200,000 and so over 1 MiB.
    escaped << juce::String::repeatedString (">", 300000) << "\"/>";

    juce::MemoryOutputStream unknownText;
    unknownText << "<Ferrowin lowBandGainParam=\"-4.5\"";
    const auto value = juce::String::repeatedString ("v", 1000);

    // One attribute takes a little over 1000 bytes, so the margin of 1100 leaves room for the next
    // one and for the closing "/>".
    for (int n = 0; unknownText.getDataSize() + 1100 < SafeXml::maxDocumentBytes; ++n)
        unknownText << " u" << n << "=\"" << value << "\"";

    unknownText << "/>";
    auto unknown = unknownText.toString();

    for (const auto* text : { &escaped, &unknown })
    {
        SCOPED_TRACE (text->getNumBytesAsUTF8());
        TestProcessor processor;
        restore (processor, makeBlock (*text));
        // A refused text would have reset the gain to its default, so "-4.5" shows that this one
        // was accepted and the checks below mean something.
        ASSERT_EQ (manager (processor).getParameter (lowBandGainParam).getText(), "-4.5") << "read whole";

        const auto saved = stateOf (processor);
        EXPECT_LE (saved.getSize(), SafeXml::maxDocumentBytes + 9);

        TestProcessor restored;
        restore (restored, saved);
        // The parameter texts and the custom settings have to survive the size limit. The extra
        // attributes are not compared here.
        EXPECT_EQ (texts (restored), texts (processor));
        EXPECT_EQ (manager (restored).customSettings, manager (processor).customSettings);
    }
}

TEST_F (HostStateTest, RestoringRecordsNoUndoStepAndLeavesRecordingAsItWas)
{
    TestProcessor processor;
    auto& controller = processor.paramController;
    const auto block = makeBlock ("<Ferrowin lowBandGainParam=\"2.0\"/>");

    restore (processor, block);
    EXPECT_FALSE (controller.canUndo());
    EXPECT_TRUE (controller.isUndoEnabled());

    PreviewSession preview (controller);
    preview.open();
    // Recording is already off when this restore begins. One that simply switched recording on at
    // its end, instead of putting back what it found, would be caught here.
    restore (processor, block);
    EXPECT_FALSE (controller.isUndoEnabled()) << "an open preview keeps recording off";
    preview.cancel();
    EXPECT_FALSE (controller.canUndo());
}

TEST_F (HostStateTest, APresetNameInTheStateBecomesOneUserPreset)
{
    TestProcessor processor;
    const auto block = makeBlock ("<Ferrowin _preset_name=\"Bass Lift\" lowBandGainParam=\"6.0\"/>");

    restore (processor, block);
    // User slots follow the factory slots, so factorySlotCount is the index of the first one.
    EXPECT_EQ (processor.getCurrentProgram(), factorySlotCount);
    EXPECT_EQ (processor.getProgramName (factorySlotCount), "Bass Lift");
    EXPECT_EQ (manager (processor).getParameter (lowBandGainParam).getText(), "6.0");
    // The preset's name is used up by the restore and must not travel on as an extra attribute.
    EXPECT_TRUE (processor.extraStateElement.getNumAttributes() == 0);

    restore (processor, block);
    // The second slot still has its standard name, so the second restore found the preset it had
    // made before instead of adding another.
    EXPECT_EQ (processor.getProgramName (factorySlotCount + 1), "USER002") << "restored twice, still one preset";
}

TEST_F (HostStateTest, AStateBlockWrittenByAnEarlierBuildStillLoads)
{
    const auto file = juce::File (FERROWIN_TEST_DATA).getChildFile (stateFixture::fileName);
    juce::MemoryBlock block;
    ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

    auto processor = createFerrowinProcessor();
    // A cast to a reference throws if the type is wrong, so no null check is needed.
    auto& product = dynamic_cast<SarnivoAudioProcessor&> (*processor);
    restore (product, block);

    auto expected = defaultTexts();
    // The fixture names parameters by id, so the expectation does not depend on their order.
    // Parameters it does not list are expected at their defaults.
    for (const auto& [id, text] : stateFixture::editedTexts)
        for (int i = 0; i < parameterCount; ++i)
            if (manager (product).getParameter (i).getId() == id)
                expected.set (i, text);

    EXPECT_EQ (texts (product), expected);
}

//==============================================================================
/** A value halfway between two texts of the parameter, near the fraction t of its range: the
    value whose rounding is easiest to get wrong. */
double betweenSteps (const Parameter& parameter, double t)
{
    // The fraction is taken linearly in the parameter's own unit, even where its scale is
    // logarithmic.
    const double x = parameter.getMinimum() + t * (parameter.getMaximum() - parameter.getMinimum());

    // Frequencies step by 1 Hz up to 2500 and by 100 Hz above: 85.3 gives 85.5, and 4530 gives
    // 4550.
    if (parameter.getTypeName() == "FrequencyParameter")
        return x <= 2500.0 ? std::floor (x) + 0.5 : std::floor (x / 100.0) * 100.0 + 50.0;

    // With one decimal the step is 0.1, so 4.53 goes down to 4.5 and comes out as 4.55.
    const double step = std::pow (10.0, -parameter.getDecimals());
    return std::floor (x / step) * step + step / 2.0;
}

/** For each parameter, its text and what the user is shown of it, which must agree: the knob's
    text, made from its position as the editor makes it, and the host's text of its value. (With
    the unit, the knob may show 2500 Hz as "2.5 kHz" when its position lies a hair above.) */
juce::StringArray shownTexts (SarnivoAudioProcessor& processor)
{
    juce::StringArray result;
    auto& m = processor.paramController.getParamManager();

    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& parameter = m.getParameter (i);
        const auto* host = processor.getParameters()[i];
        const auto text = parameter.getText();
        // The position is a float, so the way through it can push a value sitting on the edge
        // between two steps to the other side.
        const auto knob = parameter.normalisedToText (parameter.getNormalisedValue());
        const auto hostText = host->getText (host->getValue(), 1024);

        // When all three agree the entry is the plain text. Otherwise it contains " shown as ",
        // and the tests search for exactly these words, so they must change together.
        result.add (knob == text && hostText == text ? text : text + " shown as " + knob + ", host " + hostText);
    }

    return result;
}

std::vector<double> processingValues (SarnivoAudioProcessor& processor)
{
    std::vector<double> result;

    for (int i = 0; i < parameterCount; ++i)
        result.push_back (processor.paramController.getParamManager().getParameter (i).getProcessingValue());

    return result;
}

TEST_F (HostStateTest, ValuesBetweenStepsAreShownSavedAndRestoredAsOneText)
{
    struct Path
    {
        const char* name;
        // Receives the value in the parameter's own unit. Each path turns it into whatever its
        // entry point takes.
        std::function<void (SarnivoAudioProcessor&, int, double)> set;
    };

    // Every way a value reaches a parameter.
    const Path paths[] = {
        { "state element with more decimals (operation results, paste, host state)",
          [] (SarnivoAudioProcessor& p, int i, double v)
          {
              // Six decimals are finer than the steps tested, so the value arrives still lying
              // between two of them.
              juce::XmlElement element ("Ferrowin");
              element.setAttribute ("_Partial_", "1");
              element.setAttribute (manager (p).getParameter (i).getId(), juce::String (v, 6));
              p.paramController.applyPresetXml (element, false);
          } },
        { "host", [] (SarnivoAudioProcessor& p, int i, double v)
          { p.getParameters()[i]->setValue (manager (p).getParameter (i).convertToNormalised (v)); } },
        { "typed", [] (SarnivoAudioProcessor& p, int i, double v)
          {
              float normalised = 0.0f;
              // A failure here leaves only this lambda, so the test carries on and reports the
              // other parameters as well.
              ASSERT_TRUE (manager (p).getParameter (i).userTextToNormalised (juce::String (v, 6), normalised));
              p.setParameterFromUi (i, normalised);
          } },
        { "drag", [] (SarnivoAudioProcessor& p, int i, double v)
          { p.setParameterFromUi (i, manager (p).getParameter (i).convertToNormalised (v)); } },
    };

    constexpr int positions = 25;
    // One instance can serve every round because a restore starts from the defaults, so nothing of
    // the round before remains.
    TestProcessor restored;

    for (const auto& path : paths)
    {
        for (int k = 0; k < positions; ++k)
        {
            SCOPED_TRACE (juce::String (path.name) + ", position " + juce::String (k));
            TestProcessor edited;

            // Stepped parameters have nothing between their values and keep their defaults. The
            // fraction runs from 0.02 to 0.98, so the ends of the range are not touched.
            for (int i = 0; i < parameterCount; ++i)
                if (const auto& parameter = manager (edited).getParameter (i); parameter.getNumSteps() == 0)
                    path.set (edited, i, betweenSteps (parameter, (k + 0.5) / positions));

            const auto shown = shownTexts (edited);
            restore (restored, stateOf (edited));

            EXPECT_EQ (shownTexts (restored), shown);
            // These are compared exactly, without a tolerance: the restored instance has to
            // compute with the same numbers, not merely show the same text.
            EXPECT_EQ (processingValues (restored), processingValues (edited));

            // The comparison above would also pass if both instances disagreed with themselves in
            // the same way, so the mark is looked for as well.
            for (int i = 0; i < parameterCount; ++i)
                EXPECT_FALSE (shown[i].contains (" shown as ")) << manager (edited).getParameter (i).getId() << ": " << shown[i];
        }
    }
}

TEST_F (HostStateTest, AStateSavedAfterASmartOperationRestoresEveryTextAsShown)
{
    std::vector<juce::String> results;

    // Resonances of many heights, and references of many slopes: results with values between
    // the parameters' steps.
    for (double height = 3.0; height < 15.0; height += 0.37)
    {
        // Three peaks, at 90, 1100 and 9000 Hz, with points at 0 between them. The factors 0.7 and
        // 1.3 give each its own height, so one curve tests several values at once.
        const std::vector<CurvePoint> curve { { 40.0, 0.0 }, { 90.0, height }, { 300.0, 0.0 }, { 1100.0, height * 0.7 },
                                              { 3000.0, 0.0 }, { 9000.0, height * 1.3 }, { 20000.0, 0.0 } };
        results.push_back (deresonate (smartOperationDeresonate, curve, opcurves::request (10.0, 40000.0, 1.0, false, opcurves::allTargets)));
    }

    for (double slope = -2.9; slope < 3.0; slope += 0.53)
    {
        // The input is flat at -30. The reference tilts by slope per octave around 1000 Hz and has
        // a bump of 4 at 3000 Hz, which falls to 4 / e, about 1.47, one octave away.
        const auto in = opcurves::inputs ([] (double) { return -30.0; },
                                          [slope] (double f) { return -30.0 + slope * std::log2 (f / 1000.0) + 4.0 * std::exp (-std::pow (std::log2 (f / 3000.0), 2.0)); });
        const auto params = opcurves::request (20.0, 20000.0, 1.0, false, opcurves::allTargets);
        results.push_back (matchReference (params, makeOperationCurves (smartOperationMatchReference, in)));
    }

    for (const auto& result : results)
    {
        SCOPED_TRACE (result);
        const auto element = parseOperationResult (result);
        // The element is dereferenced below, so a result that does not parse has to end the test
        // here.
        ASSERT_NE (element, nullptr);

        TestProcessor edited;
        edited.paramController.applyPresetXml (*element, false);
        const auto shown = shownTexts (edited);

        TestProcessor restored;
        restore (restored, stateOf (edited));
        EXPECT_EQ (shownTexts (restored), shown);

        for (int i = 0; i < parameterCount; ++i)
            EXPECT_FALSE (shown[i].contains (" shown as ")) << manager (edited).getParameter (i).getId() << ": " << shown[i];
    }
}

TEST_F (HostStateTest, TheStateCarriesTheLiveValuesButNotThePresetOrTheComparisonRecords)
{
    TestProcessor edited;
    auto& controller = edited.paramController;
    setText (edited, outGainParam, "4.0");
    ASSERT_TRUE (controller.saveAsUserPreset (factorySlotCount, "Shared One"));
    // B begins as a copy of A and then gets an edit of its own, so the two sides differ and the
    // state has to choose one.
    controller.copyAToB();
    controller.selectB();
    setText (edited, midBandGainParam, "-2.5");
    // If the sides were still linked here, finding them linked after the restore would prove
    // nothing.
    ASSERT_FALSE (manager (edited).linked);

    TestProcessor restored;
    restore (restored, stateOf (edited));

    // The values shown (B's) come back; a restore starts from "Default" with A and B linked.
    EXPECT_EQ (texts (restored), texts (edited));
    EXPECT_EQ (restored.getCurrentProgram(), 0);
    EXPECT_TRUE (manager (restored).linked);
    EXPECT_FALSE (manager (restored).bActive);
}

//==============================================================================
TEST_F (HostStateTest, ProgramsAreThePresetSlots)
{
    auto processor = createFerrowinProcessor();
    ASSERT_EQ (processor->getNumPrograms(), 42);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (int i = 0; i < 42; ++i)
    {
        // User names count from 1 with three digits, so the slot at factorySlotCount is "USER001".
        const auto expected = i < factorySlotCount ? juce::String (productHostView::factoryPrograms[(size_t) i])
                                                   : juce::String::formatted ("USER%03d", i - factorySlotCount + 1);
        EXPECT_EQ (processor->getProgramName (i), expected);
    }

    // Indices run from 0 to 41, so 42 is the first one past the end.
    EXPECT_EQ (processor->getProgramName (42), "N/A");
}

TEST_F (HostStateTest, SelectingAProgramAppliesItsPresetButNeverTheDisplayParameters)
{
    TestProcessor processor;
    setText (processor, displayScaleParam, "Scale: +- 30 dB");
    setText (processor, showFreqMagnitudeParam, "On");
    setText (processor, hideBottomBarParam, "On");
    setText (processor, showFFTAnalyzerParam, "In");
    const auto before = texts (processor);

    processor.setCurrentProgram (11);

    const auto after = texts (processor);
    EXPECT_EQ (processor.getCurrentProgram(), 11);
    // Shows that the preset really was applied. Without this, unchanged display parameters would
    // say nothing.
    EXPECT_EQ (after[modeParam], "Sum");

    // Relies on the display parameters having consecutive indices. One inserted between these two
    // is checked as well, one placed outside them is not.
    for (int i = displayScaleParam; i <= showFFTAnalyzerParam; ++i)
        EXPECT_EQ (after[i], before[i]) << i;

    for (int i = 0; i < parameterCount; ++i)
        EXPECT_FALSE (manager (processor).getParameter (i).hasChanged (Parameter::hostChange)) << "told to the host: " << i;
}

TEST_F (HostStateTest, ProgramsWithoutAPresetSelectNothingButPendingChangesAreDispatched)
{
    TestProcessor processor;

    // A user slot with nothing saved in it, the first index past the end, and one below the start.
    for (const int program : { factorySlotCount + 3, 42, -1 })
    {
        SCOPED_TRACE (program);
        // Dispatching before clearing leaves nothing pending, so the record shows the one edit
        // made below and nothing older.
        processor.tryDispatchParameterChanges();
        processor.dispatched.clear();
        // The value goes 2.0, 1.0, 2.0 over the three rounds. Setting the same text again would
        // change nothing and leave nothing to dispatch.
        setText (processor, outGainParam, program == 42 ? "1.0" : "2.0");
        const auto before = texts (processor);

        processor.setCurrentProgram (program);

        EXPECT_EQ (texts (processor), before);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.dispatched, std::vector<int> { outGainParam });
    }
}

TEST_F (HostStateTest, AUserPresetInUseIsAProgramTheHostCanSelectAndRename)
{
    TestProcessor processor;
    setText (processor, outGainParam, "4.0");
    ASSERT_TRUE (processor.paramController.saveAsUserPreset (factorySlotCount, "Mine"));
    processor.setCurrentProgram (0);
    // Program 0 has to remove the 4.0 first, so that finding it again below can only come from the
    // saved preset.
    ASSERT_EQ (manager (processor).getParameter (outGainParam).getText(), "0.0");

    processor.setCurrentProgram (factorySlotCount);
    EXPECT_EQ (processor.getCurrentProgram(), factorySlotCount);
    EXPECT_EQ (manager (processor).getParameter (outGainParam).getText(), "4.0");

    processor.changeProgramName (factorySlotCount, "Yours");
    EXPECT_EQ (processor.getProgramName (factorySlotCount), "Yours");
}
} // namespace
