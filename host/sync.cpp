#include "sync.h"
