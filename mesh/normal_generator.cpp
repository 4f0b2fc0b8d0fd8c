// The normal-data generator interface.
#include "normal_generator.h"

INormalDataGenerator::~INormalDataGenerator() = default;
