#include "barycentric.h"
