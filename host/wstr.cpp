#include "wstr.h"
