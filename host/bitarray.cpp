#include "bitarray.h"
