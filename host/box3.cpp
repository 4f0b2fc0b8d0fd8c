#include "box3.h"
