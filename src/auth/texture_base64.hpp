#pragma once
// Skins, capes and profile properties travel as standard Base64; the codec lives in core.
#include "core/base64.hpp"
