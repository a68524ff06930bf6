/*
 * Turns picture names into images drawn by code. One table per process holds the recipes and the
 * pictures drawn so far; a lookup finds the recipe, renders it on first request and answers later
 * requests from the kept image. The functions at the end only build names from scale, model and
 * button state and pass them to that lookup, so a misspelt part shows up as an invalid image.
 */
#include "resources/EmbeddedImages.h"

#include "platform/RecursiveMutex.h"
#include "resources/images/ImageRecipes.h"
#include "resources/images/ModelAccents.h"

namespace
{
struct ImageTable
{
    ImageTable()
    {
        addButtonImageRecipes (recipes);
        addSurfaceImageRecipes (recipes);
        addWidgetImageRecipes (recipes);
        drawn.reserve (recipes.size());
    }

    juce::Image get (const juce::String& name)
    {
        const auto recipe = recipes.find (name);
        if (recipe == recipes.end())
            return {};

        // Held while rendering too, so two threads asking for the same new picture cannot both
        // draw it; a request for another picture waits meanwhile.
        RecursiveMutex::ScopedLock hold (lock);
        // Unknown names have already returned, so this adds entries for recipes only; a null image
        // marks one not drawn yet.
        auto& image = drawn[name];
        if (image.isNull())
        {
            image = renderRecipe (recipe->second);
        }
        // The copy shares its pixels with the kept image, so drawing into it would change the
        // picture for every later caller.
        return image;
    }

    ImageRecipeTable recipes; // fixed after construction: read without the lock
    RecursiveMutex lock;
    std::unordered_map<juce::String, juce::Image> drawn;
};

ImageTable& table()
{
    // Built on first use, which the language makes safe when several threads arrive together.
    static ImageTable instance;
    return instance;
}
} // namespace

const ImageRecipeTable& imageRecipes()
{
    return table().recipes;
}

juce::Image renderRecipe (const ImageRecipe& recipe)
{
    // Software images: the pictures are drawn once and then only copied onto the screen.
    juce::Image image (recipe.opaque ? juce::Image::RGB : juce::Image::ARGB, recipe.width, recipe.height, true,
                       juce::SoftwareImageType());
    // Without a render function the cleared image is returned as it is.
    if (recipe.render)
        recipe.render (image);
    return image;
}

namespace EmbeddedImages
{
juce::Image get (const juce::String& name)
{
    return table().get (name);
}

bool contains (const juce::String& name)
{
    return table().recipes.count (name) != 0;
}

juce::Rectangle<int> sizeOf (const juce::String& name)
{
    const auto& recipes = table().recipes;
    const auto recipe = recipes.find (name);
    return recipe == recipes.end() ? juce::Rectangle<int>() : juce::Rectangle<int> (recipe->second.width, recipe->second.height);
}

juce::StringArray getAllNames()
{
    juce::StringArray names;
    for (const auto& entry : table().recipes)
        names.add (entry.first);
    // Sorted with case respected, so the order does not depend on how the table iterates.
    names.sort (false);
    return names;
}

juce::String scaleSuffix (float scale)
{
    // Exact comparison works because 1.5 and 1.25 have exact float values.
    if (scale == 1.5f)
        return "_150";
    if (scale == 1.25f)
        return "_125";
    return "_100";
}

juce::String modelSuffix (int eqModel)
{
    return juce::isPositiveAndBelow (eqModel, 5) ? juce::String (modelImageSuffixes[eqModel]) : juce::String();
}

juce::String buttonImageName (const juce::String& baseName, bool down, float scale, int eqModel)
{
    return baseName + (down ? "_down" : "_up") + scaleSuffix (scale) + modelSuffix (eqModel) + "_png";
}

juce::Image panel (int eqModel, float scale)
{
    if (! juce::isPositiveAndBelow (eqModel, 5))
        return {};
    // Model 2 at scale 1.5 asks for "panel_m2_150_png".
    return get ("panel_m" + juce::String (eqModel) + scaleSuffix (scale) + "_png");
}

juce::Image closedDisplay (float scale) { return get ("display_closed" + scaleSuffix (scale) + "_png"); }
juce::Image displayFrame (float scale) { return get ("display_frame" + scaleSuffix (scale) + "_png"); }
juce::Image separator (float scale) { return get ("separator" + scaleSuffix (scale) + "_png"); }

juce::Image ledStrip (float scale)
{
    // Checked first because scaleSuffix would turn a scale such as 2 into "_100".
    if (scale != 1.0f && scale != 1.25f && scale != 1.5f)
        return {};
    return get ("led_strip" + scaleSuffix (scale) + "_png");
}

juce::Image glow() { return get ("glow_png"); }
juce::Image darkField (float scale) { return get ("dark_field" + scaleSuffix (scale) + "_png"); }
juce::Image knobCap() { return get ("knob_cap_png"); }
juce::Image knobBodyTexture() { return get ("knob_body_png"); }
juce::Image smartOpsDisplay (float scale) { return get ("smartops_display" + scaleSuffix (scale) + "_png"); }
} // namespace EmbeddedImages
