#pragma once

// A ground helper that reaches up into the widgets, once by name and once by a relative path.
#include "utils/log.h"
#include "widgets/kit/theme.h"
#include "../widgets/kit/labels.h"
#include "./clock.h"
