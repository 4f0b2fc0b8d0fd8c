#include "point3_octree.h"
