/*
 * Holds the out-of-line virtual destructors of the two provider base classes.
 */
#include "smd/Provider.h"

Provider::~Provider() = default;

SMDSPDeviceProvider::~SMDSPDeviceProvider() = default;
