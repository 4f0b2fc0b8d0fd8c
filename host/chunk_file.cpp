#include "chunk_file.h"
