#include "config_manager.h"
