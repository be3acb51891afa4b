#pragma once

#include <functional>

#include "entities/menu.h"

// Finds a menu item by id; a Menu with an empty uuid means there is none.
using MenuLookup = std::function<Menu(int)>;
