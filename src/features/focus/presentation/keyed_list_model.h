#pragma once

// The list model moved to core; this include stays for code that still names it here.
#include "core/models/keyed_list_model.h"
