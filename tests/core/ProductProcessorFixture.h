#pragma once

#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

/** A product processor over fresh settings, with the ways the tests reach its parameters: a
    plain value as the host or the editor sets it (marked for the engine), and the marked values
    applied to the engines as at a preparation. */
class ProductProcessorFixture : public FreshSettingsTest
{
protected:
    Parameter& param (int index) { return processor.paramController.getParamManager().getParameter (index); }

    void set (int index, double value) { param (index).setValue (false, value); }

    void applyAll()
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.dispatchAllParameterChanges();
    }

    /** A channel mode, with the main input mono or stereo as the host's layout would make it. */
    void setChannelMode (int mode, bool monoInput)
    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.mainInputIsMono = monoInput;
        processor.eqDsp.monoInput = monoInput;
        param (ProductParams::modeParam).setValue (false, mode);
        processor.dispatchAllParameterChanges();
    }

    SarnivoTemplateAudioProcessor processor;
};
