#pragma once
// Which threads read the sound's files ahead of the mix, and whether they have caught up.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reader threads: threads other than the main one that read a file listed in the file named
// by LOOKANDLISTEN_READ_LIST (the disc image, the sound files). Known once one has read; their
// waits on a condition variable are counted from then on.
int lookandlisten_reader_known(void);
uint64_t lookandlisten_reader_waits(void);
// A reader is in a wait without a timeout that nothing has signalled since it began: it has
// read everything it will until a step asks for more.
int lookandlisten_reader_idle(void);

#ifdef __cplusplus
}
#endif
