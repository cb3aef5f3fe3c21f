#pragma once
// Whether this Windows program runs under Wine, whose serial ports and
// Schannel fall short of Windows' own in ways a few tests meet. False
// elsewhere.
bool under_wine();
