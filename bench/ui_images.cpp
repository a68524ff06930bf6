// What the editor's pictures cost: drawing all that one editor shows at one scale and EQ model
// (its first open), and finding one again once drawn.
#include "resources/EmbeddedImages.h"
#include "resources/images/ImageRecipes.h"

#include <benchmark/benchmark.h>

namespace
{
const float benchScales[] = { 1.0f, 1.25f, 1.5f };

// Everything an editor at one scale and model draws with: its image buttons up and down, the
// panel, the display frame and the lamps, fields, knob and smart-operations backdrop.
juce::StringArray namesForOneEditor (float scale, int model)
{
    juce::StringArray names;
    for (auto* base : { "on", "hp_3", "hp_bump", "lp_1", "lp_2", "lowshelf", "highshelf", "bell", "bell_narrow",
                        "bell_wide", "eqsat", "right", "left", "up", "down", "bypass", "auto", "phaselag",
                        "tilt_lin", "tilt_v" })
        for (const bool down : { false, true })
            names.add (EmbeddedImages::buttonImageName (base, down, scale, model));
    for (const bool down : { false, true })
        names.add (EmbeddedImages::buttonImageName ("hideBottomBarButton", down, scale, -1));

    const auto suffix = EmbeddedImages::scaleSuffix (scale) + "_png";
    names.add ("panel_m" + juce::String (model) + suffix);
    for (auto* base : { "display_closed", "display_frame", "separator", "led_strip", "dark_field", "smartops_display" })
        names.add (base + suffix);
    names.addArray ({ "glow_png", "knob_cap_png", "knob_body_png" });
    return names;
}

void firstEditorOpen (benchmark::State& state)
{
    const auto scale = benchScales[state.range (0)];
    const auto names = namesForOneEditor (scale, (int) state.range (1));
    std::vector<const ImageRecipe*> recipes;
    for (const auto& name : names)
        if (auto found = imageRecipes().find (name); found != imageRecipes().end())
            recipes.push_back (&found->second);
    if (recipes.size() != (size_t) names.size())
        state.SkipWithError ("the table lacks a picture the editor needs");

    for (auto _ : state)
        for (auto* recipe : recipes)
            benchmark::DoNotOptimize (renderRecipe (*recipe));

    state.counters["pictures"] = (double) recipes.size();
}
BENCHMARK (firstEditorOpen)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 4 } })
    ->ArgNames ({ "scale", "model" })
    ->Unit (benchmark::kMillisecond);

void lookUpDrawnPicture (benchmark::State& state)
{
    const auto name = EmbeddedImages::buttonImageName ("bypass", true, 1.25f, 1);
    EmbeddedImages::get (name);
    for (auto _ : state)
        benchmark::DoNotOptimize (EmbeddedImages::get (name));
}
BENCHMARK (lookUpDrawnPicture)->Unit (benchmark::kNanosecond);
} // namespace
