#include "resources/images/ImageRecipes.h"

void addButtonImageRecipes (ImageRecipeTable&)
{
}
