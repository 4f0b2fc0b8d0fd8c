#include "debug_print.h"
