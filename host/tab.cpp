#include "tab.h"
