#include "thread_tools.h"
