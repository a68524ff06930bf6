// The whole product editor as a user first sees it, for each EQ model at 100 %, with the display
// shown: written for a developer to look at when FERROWIN_SCREENSHOT_DIR is set.

#include "core/ProductParameters.h"
#include "support/Screenshots.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ProductEditorGallery = editortest::SarnivoEditorTest;
} // namespace

TEST_F (ProductEditorGallery, EveryEqModelAtOneHundredPercent)
{
    const auto folder = screenshots::folder();

    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR is not set";

    ASSERT_TRUE (folder.createDirectory());
    auto& controller = processor.paramController;
    const auto& model = controller.getParamManager().getParameter (ProductParams::eqModelParam);

    for (int m = 0; m < 5; ++m)
    {
        for (const auto& [index, value] : { std::pair<int, double> { ProductParams::eqModelParam, m },
                                            { ProductParams::showFreqMagnitudeParam, 1.0 } })
        {
            const auto& p = controller.getParamManager().getParameter (index);
            controller.setNormalisedValue (index, p.convertToNormalised (value));
        }

        editortest::ProductEditor editor (processor);
        editor.stopTimerThread();

        // The opening curtain goes on the fourth refresh.
        for (int i = 0; i < 4; ++i)
            editor.onTimerTick();

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto file = folder.getChildFile ("product-editor-100-" + model.valueToText (m) + ".png");
        EXPECT_TRUE (screenshots::writePng (image, file)) << file.getFullPathName();
    }
}
