// A room the table does not know: its includes would go unchecked.
#include "widgets/kit/theme.h"
