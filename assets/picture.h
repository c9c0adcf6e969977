#pragma once

// The pictures the assets make are the UI's pictures, so that the renderers can draw them.
#include "platform/ui/picture.h"
