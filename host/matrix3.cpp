#include "matrix3.h"
