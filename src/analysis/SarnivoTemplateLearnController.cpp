#include "analysis/SarnivoTemplateLearnController.h"

#include "core/SarnivoTemplateAudioProcessor.h"

SarnivoTemplateLearnController::SarnivoTemplateLearnController (SarnivoAudioProcessor& owner)
    : LearnController (owner)
{
    audioFormatManager.registerBasicFormats();
}

SarnivoTemplateLearnController::~SarnivoTemplateLearnController()
{
    stopLearnThread();
    resultCache.clear();
}

void SarnivoTemplateLearnController::performOperation (int, const OperationParams&)
{
}

bool SarnivoTemplateLearnController::hasPluginInstanceLearnData (const juce::String& name)
{
    bool learned = false;

    visitOtherInstance (name, [&learned] (SarnivoAudioProcessor& other)
    {
        if (auto* equaliser = dynamic_cast<SarnivoTemplateAudioProcessor*> (&other))
            learned = equaliser->hasLearnData.load();
    });

    return learned;
}
