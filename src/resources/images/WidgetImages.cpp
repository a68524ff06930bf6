#include "resources/images/ImageRecipes.h"

void addWidgetImageRecipes (ImageRecipeTable&)
{
}
