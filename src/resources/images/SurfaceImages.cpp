#include "resources/images/ImageRecipes.h"

void addSurfaceImageRecipes (ImageRecipeTable&)
{
}
