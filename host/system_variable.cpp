#include "system_variable.h"
