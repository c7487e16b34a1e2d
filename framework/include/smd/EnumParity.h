/*
 * Parity values shared by the serial line settings and the send calls.
 */
#pragma once

enum EnumParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };
