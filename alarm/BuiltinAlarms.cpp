#include "device/KT9_RS.h"

void KT9_RS::RunCheckThreshold() {}
